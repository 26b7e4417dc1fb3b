-- The sample chunk analyser: the keywords of the database in the page's
-- cleaned text; a keyword seen once is a possible category, seen three
-- times a heuristic one.
function register()
  return "text/x-sample-chunk-analyser", "analyser", "analyse_chunk"
end

local counts = {}

function analyse_chunk(clear, text, storages, context, results, level, asap, phase, url)
  if clear then counts = {} return end
  local clean = tcx_engine.clear_punctuation(tcx_engine.decode_html_entities(text:lower()))
  local hits = tcx_engine.match_keyword(storages, clean, #clean)
  if hits then
    for _, hit in ipairs(hits) do
      counts[hit.cat] = (counts[hit.cat] or 0) + 1
      local reason = counts[hit.cat] >= 3 and _G["tcx_engine::TCX_REASON_HEURISTIC"]
                     or _G["tcx_engine::TCX_REASON_HEURISTIC_UNCERTAIN"]
      tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0, reason)
    end
  end
  return { offset = #text, is_work_done = phase == _G["tcx_engine::CHUNK_LAST"] }
end
