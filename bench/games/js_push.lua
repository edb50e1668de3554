-- S tables filled by table.insert with N values each.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local sum = 0
for r = 0, S - 1 do
  local a = {}
  for i = 0, N - 1 do table.insert(a, i) end
  sum = sum + #a
end
print(sum % 1000000)
