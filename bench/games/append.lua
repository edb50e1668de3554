-- local s = ""; N times s = s .. "x"; print(#s)
local N = tonumber(arg[1])
local s = ""
for i = 0, N - 1 do s = s .. "x" end
print(#s)
