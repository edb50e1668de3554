-- Two fields of a table read and written N times.
local N = tonumber(arg[1])
local o = {a = 1, b = 2}
local sum = 0
for i = 0, N - 1 do
  o.a = i
  sum = sum + o.a + o.b
end
print(sum % 1000000)
