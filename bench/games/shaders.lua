-- Reading the game file (the third argument) once, every byte, in reads of 1 MB: the yardstick
-- of the runner's start-up on it, which translates every shader. Prints N like the game.
local N = tonumber(arg[1])
local f = assert(io.open(arg[3], "rb"))
local total = 0
while true do
  local block = f:read(1048576)
  if not block then break end
  total = total + #block
end
f:close()
assert(total > 0)
print(N)
