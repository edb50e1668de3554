-- A table with N integer keys, made S times: insert every key, then look every key up.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local s = 0
for r = 1, S do
  local m = {}
  for i = 0, N - 1 do m[i] = i end
  for i = 0, N - 1 do s = s + m[i] end
end
print(s % 1000000)
