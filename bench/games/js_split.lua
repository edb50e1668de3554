-- "ab," repeated N times split on the commas, S times.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local s = string.rep("ab,", N)
local sum = 0
for r = 0, S - 1 do
  local parts = {}
  for piece in string.gmatch(s .. ",", "([^,]*),") do parts[#parts + 1] = piece end
  sum = sum + #parts
end
print(sum % 1000000)
