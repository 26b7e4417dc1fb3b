-- reaches for what the sandbox removed
function register() return "fuzz/sandbox", "t", "entry" end
function entry()
  pcall(os.execute, "true")
  pcall(io.open, "/etc/passwd")
  pcall(load, string.dump(entry))
  pcall(setmetatable, {}, { __gc = print })
  return rex_pcre.match("abc", "b") .. require("tcx_engine").decode_html_entities("&#x41;")
end
