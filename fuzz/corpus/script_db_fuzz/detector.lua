-- a detector that registers and answers
function register() return "text/x-vq-main", "detector", "detect" end
function detect(url, content, kind)
  if content:find("<html", 1, true) then return "text/x-cat-chunk-analyser" end
  return ""
end
