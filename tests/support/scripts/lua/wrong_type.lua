-- A script of a type that neither the detector nor the analyser runs.
function register()
  return "text/x-wrong-type", "transformer", "wrong_entry"
end

function wrong_entry()
  return ""
end
