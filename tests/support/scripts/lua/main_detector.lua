-- The main detector: decides which script reads the response's text.
function register()
  return "text/x-vq-main", "detector", "vq_main"
end

tcx_test_log = tcx_test_log or {}

function vq_main(url, content, chunk_type)
  tcx_test_log[#tcx_test_log + 1] = "vq_main " .. #content .. " " .. chunk_type
  local route = content:match("@@route:([^@]*)@@")
  if route then return route end
  local head = content:sub(1, 512):lower()
  if head:find("<html", 1, true) or head:find("<body", 1, true) then
    return "text/x-html-detector"
  end
  if #content >= 16 then return "text/x-cat-text-analyser" end
  return ""
end
