-- Environment analyser: weighs the URL's categories from the URL databases.
function register()
  return "text/x-cat-env-analyser", "analyser", "analyse_env"
end

function analyse_env(clear, url, storages, results)
  if clear then return end
  local hits = tcx_engine.match_url(storages, url, 1)
  if hits then
    for _, hit in ipairs(hits) do
      tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0,
                               _G["tcx_engine::TCX_REASON_BASES"])
    end
  end
  return { offset = 0, is_work_done = false }
end
