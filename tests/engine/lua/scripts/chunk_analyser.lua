-- Chunk analyser: keywords of the cleaned page text.
function register()
  return "text/x-cat-chunk-analyser", "analyser", "analyse_chunk"
end

local seen = 0

function analyse_chunk(clear, text, storages, context, results, level, asap, phase, url)
  if clear then seen = 0 return end
  local clean = tcx_engine.clear_punctuation(tcx_engine.decode_html_entities(text:lower()))
  local hits = tcx_engine.match_keyword(storages, clean, #clean)
  if hits then
    for _, hit in ipairs(hits) do
      tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0,
                               _G["tcx_engine::TCX_REASON_HEURISTIC"])
    end
  end
  seen = seen + #text
  return { offset = #text, is_work_done = phase == _G["tcx_engine::CHUNK_LAST"] }
end
