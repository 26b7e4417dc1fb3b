-- A detector in the chain after the main detector: HTML pages.
function register()
  return "text/x-html-detector", "detector", "html_detect"
end

tcx_test_log = tcx_test_log or {}

function html_detect(url, content, chunk_type)
  tcx_test_log[#tcx_test_log + 1] = "html_detect " .. #content
  return "text/x-cat-html-analyser"
end
