-- The content analyser's URL pass: URL-database hits and tcxcat query items.
function register()
  return "text/x-cat-env-analyser", "env-analyser", "cat_env"
end

tcx_test_log = tcx_test_log or {}

local BASES = _G["tcx_engine::TCX_REASON_BASES"]

function cat_env(clear, url, storages, results)
  if clear then
    tcx_test_log[#tcx_test_log + 1] = "cat_env clear"
    return
  end
  tcx_test_log[#tcx_test_log + 1] = "cat_env " .. url
  local hits = tcx_engine.match_url(storages, url, 1)
  if hits then
    for _, hit in ipairs(hits) do
      tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0, BASES)
    end
  end
  for id, weight, reason in url:gmatch("tcxcat=(%d+):(%d+):(%d+)") do
    tcx_engine.add_cats_data(results, tonumber(id), tonumber(weight), 0, tonumber(reason))
  end
  return {offset = 0, is_work_done = false}
end
