-- The sample detector script: HTML responses go to the sample chunk
-- analyser; anything else is not analysed.
function register()
  return "text/x-vq-main", "detector", "detect"
end

function detect(url, content, pseudo_type)
  local head = content:sub(1, 4096):lower()
  if head:find("<html", 1, true) or head:find("<body", 1, true) then
    return "text/x-sample-chunk-analyser"
  end
  return ""
end
