-- S times f = fib(N) with a recursive function, then print(f).
local N, S = tonumber(arg[1]), tonumber(arg[2])
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local f = 0
for k = 1, S do f = fib(N) end
print(f)
