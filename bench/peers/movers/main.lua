-- N objects moving by script, drawing off: N entities, each moving by a speed of its own with a
-- test (x = x + spd; if x > 1e9 then x = x - 1e9 end). Drawing off is love.run's loop without its
-- clear, draw and present, as the runner with its draw events off neither draws nor presents.
-- The row subtracts the same game with no entities. Arguments: N and F, the frame that ends the
-- run and prints the count.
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

function love.run()
  love.load(love.arg.parseGameArguments(arg), arg)
  love.timer.step()
  return function()
    love.event.pump()
    for name, a, b, c, d, e, f in love.event.poll() do
      if name == "quit" then return a or 0 end
      love.handlers[name](a, b, c, d, e, f)
    end
    love.update(love.timer.step())
    love.timer.sleep(0.001)
  end
end
