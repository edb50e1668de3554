-- N objects moving by script, drawing off: N entities, each moving by a speed of its own with a
-- test (x = x + spd; if x > 1e9 then x = x - 1e9 end), and no love.draw. The row subtracts the
-- same game with no entities. Arguments: N and F, the frame that ends the run and prints the
-- count.
local frames, last = 0, 1
local movers = {}

function love.load(args)
  local n = tonumber(args[1])
  last = tonumber(args[2])
  for i = 1, n do
    movers[i] = {x = 0, y = 0, spd = 1}
  end
end

function love.update()
  for i = 1, #movers do
    local m = movers[i]
    m.x = m.x + m.spd
    if m.x > 1000000000 then m.x = m.x - 1000000000 end
  end
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end
