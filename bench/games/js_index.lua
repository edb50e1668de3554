-- A table of N values (made by table.insert) read by index, S passes.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local a, sum = {}, 0
for i = 0, N - 1 do table.insert(a, i) end
for r = 0, S - 1 do
  for j = 1, N do sum = sum + a[j] end
end
print(sum % 999983)
