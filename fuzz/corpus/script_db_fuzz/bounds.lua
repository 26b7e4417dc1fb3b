-- loops and hoards at top level; register answers numbers
local t = {}
for i = 1, 100 do t[i] = string.rep("x", i * 100) end
function register() return 7, 8, 9 end
while true do pcall(function() while true do end end) end
