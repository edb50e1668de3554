-- N particles: one system emitting N / 50 particles a frame over the whole window (an area
-- spread evenly), each particle living 50 frames, moving at 1 to 2 pixels a frame in any
-- direction, drawn as a solid white 8 x 8 image centred on it: from frame 50 on the system holds
-- N particles. The system is stepped by a fixed 1/60 s a frame, as the runner steps its room
-- once a frame, so that both sides do the same work a frame however long a frame takes.
-- Arguments: N and F, the frame that ends the run and prints the count.
local frames, last = 0, 1
local system

function love.load(args)
  local n = tonumber(args[1])
  last = tonumber(args[2])
  love.graphics.setDefaultFilter("nearest", "nearest")
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  system = love.graphics.newParticleSystem(love.graphics.newImage(data), n)
  system:setParticleLifetime(50 / 60)
  system:setEmissionRate(n / 50 * 60)
  system:setSpeed(60, 120)
  system:setDirection(0)
  system:setSpread(2 * math.pi)
  system:setPosition(400, 300)
  system:setEmissionArea("uniform", 400, 300)
end

function love.update()
  system:update(1 / 60)
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end

function love.draw()
  love.graphics.draw(system)
end
