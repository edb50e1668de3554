-- local s = ""; S times: s = "", then N times s = s .. "x"; print(#s)
local N, S = tonumber(arg[1]), tonumber(arg[2])
local s = ""
for r = 1, S do
  s = ""
  for i = 0, N - 1 do s = s .. "x" end
end
print(#s)
