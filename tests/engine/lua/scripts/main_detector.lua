-- Detector script: names the chunk analyser for HTML responses.
function register()
  return "text/x-vq-main", "detector", "detect"
end

function detect(url, content, pseudo_type)
  if content:find("<html", 1, true) then
    return "text/x-cat-chunk-analyser"
  end
  return ""
end
