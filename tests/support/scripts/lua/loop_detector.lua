-- A detector that leads back to itself.
function register()
  return "text/x-loop-detector", "detector", "loop_detect"
end

function loop_detect(url, content, chunk_type)
  return "text/x-loop-detector"
end
