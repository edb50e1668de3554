-- Calls of math functions with their arguments in four shapes (see calls.txt), N times.
local N = tonumber(arg[1])
local s, a, b = 0, 1, 2
g = 3
local max, min, abs = math.max, math.min, math.abs
for i = 0, N - 1 do
  s = s + max(i, a, b)
  s = s + abs(i - 5)
  s = s + min(g, 7)
  s = s + max(abs(i), 1)
end
print(s % 1000000)
