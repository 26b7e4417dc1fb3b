-- A chunk script that reads the page with the HTML parser, one parser per
-- response.
function register()
  return "text/x-cat-html-analyser", "analyser", "cat_html"
end

tcx_test_log = tcx_test_log or {}

local HEURISTIC = _G["tcx_engine::TCX_REASON_HEURISTIC"]
local LAST = _G["tcx_engine::CHUNK_LAST"]
local parser = nil
local finished = false

function cat_html(clear, text, storages, context, results, level, asap, phase, url)
  if clear then
    tcx_test_log[#tcx_test_log + 1] = "cat_html clear"
    parser, finished = nil, false
    return
  end
  tcx_test_log[#tcx_test_log + 1] = "cat_html " .. #text .. " " .. phase
  parser = parser or tcx_engine.create_html_parser()
  local callbacks = {
    on_tag_start = function(tag, attrs)
      if tag == "meta" and attrs.name == "tcx-cat" and attrs.content then
        local id, weight, reason = attrs.content:match("^(%d+):(%d+):(%d+)$")
        if id then
          tcx_engine.add_cats_data(results, tonumber(id), tonumber(weight), 0, tonumber(reason))
        end
      end
    end,
    on_tag_end = function(tag)
      if tag == "html" then finished = true end
    end,
    on_text = function(words)
      local hits = tcx_engine.match_keyword(storages, words, #words)
      for _, hit in ipairs(hits or {}) do
        tcx_engine.add_cats_data(results, hit.cat, hit.weight, 0, HEURISTIC)
      end
    end,
  }
  parser:parse(text, callbacks, {"html", "body", "p", "div", meta = {"name", "content"}},
               phase == LAST)
  return {offset = #text, is_work_done = finished or phase == LAST}
end
