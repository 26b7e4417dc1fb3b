-- calls into the engine's module with bad and odd arguments
function register() return "fuzz/module", "analyser", "entry" end
function entry(url, content, kind)
  tcx_engine.log("url ", url, nil, 1.5)
  tcx_engine.match_url(_G["tcx_engine::LOG"], url, 1)
  tcx_engine.add_cats_data(nil, 1, 2, 3, 4)
  tcx_engine.require(_G["tcx_engine::SCRIPT_DB"], "text/x-vq-main")
  local clean = tcx_engine.clear_punctuation(tcx_engine.decode_html_entities(content))
  local words, seps = tcx_engine.count_words(clean)
  local p = tcx_engine.create_html_parser and pcall(tcx_engine.create_html_parser)
  return { offset = words + seps, is_work_done = true }
end
