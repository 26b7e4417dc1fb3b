-- A chunk script driven by command lines in the text.
function register()
  return "text/x-cat-text-analyser", "analyser", "cat_text"
end

tcx_test_log = tcx_test_log or {}

local HEURISTIC = _G["tcx_engine::TCX_REASON_HEURISTIC"]

function cat_text(clear, text, storages, context, results, level, asap, phase, url)
  if clear then
    tcx_test_log[#tcx_test_log + 1] = "cat_text clear"
    return
  end
  tcx_test_log[#tcx_test_log + 1] = string.format("cat_text %d %s %s %d %s", #text,
    math.type(level) .. ":" .. level, tostring(asap), phase, url)
  local offset, done, eat = 0, false, nil
  local at = 1
  while true do
    local stop = text:find("\n", at, true)
    if not stop then break end
    local line = text:sub(at, stop - 1)
    local word, rest = line:match("^(%S+)%s*(.*)$")
    if word == "add" or word == "set" then
      local id, weight, reason = rest:match("^(%d+)%s+(%d+)%s+(%d+)")
      local update = word == "add" and tcx_engine.add_cats_data or tcx_engine.set_cats_data
      update(results, tonumber(id), tonumber(weight), 0, tonumber(reason))
    elseif word == "done" then
      done = true
    elseif word == "eat" then
      eat = tonumber(rest)
    elseif word == "fail" then
      error("asked to fail")
    elseif word == "kw" then
      local hits = tcx_engine.match_keyword(storages, rest, #rest)
      for _, hit in ipairs(hits or {}) do
        tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0, HEURISTIC)
      end
    end
    offset = stop
    at = stop + 1
  end
  return {offset = eat or offset, is_work_done = done}
end
