-- N tables, each stepped by a call of its step function (x += spd with a test), until the controller ends the loop
-- in step S (the movers' object comes first, so they step before the controller).
local N, S = tonumber(arg[1]), tonumber(arg[2])
local function mover_step(self)
  self.x = self.x + self.spd
  if self.x > 1000000000 then self.x = self.x - 1000000000 end
end
local movers = {}
for i = 1, N do movers[i] = {x = 0, spd = 1, step = mover_step} end
local steps = 0
local running = true
while running do
  for k = 1, #movers do
    local self = movers[k]
    self.step(self)
  end
  steps = steps + 1
  if steps >= S then
    print(movers[1].x)
    running = false
  end
end
