-- The first N characters of "ab," repeated N times, each taken by string.sub, S passes.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local s = string.rep("ab,", N)
local sum = 0
for r = 0, S - 1 do
  for i = 1, N do sum = sum + #string.sub(s, i, i) end
end
print(sum % 1000000)
