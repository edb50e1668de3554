-- N physics boxes falling: a world with gravity 10 m/s^2 down at 10 pixels a metre (the
-- runner's 0.1 m a pixel), stepped by a fixed 1/60 s a frame with 10 velocity and 10 position
-- iterations (the runner's defaults: one world step a room step of a room at 60 steps a second),
-- a static floor 800 x 20 centred at (400, 590) and N boxes of 8 x 8 (density 1, friction 0.2,
-- restitution 0.1, damping 0.1) made in rows of 70, 10 pixels apart, from y 575 up, odd rows 4
-- pixels to the right, each drawn as a solid white 8 x 8 image at its body's place and angle;
-- the floor is not drawn. Arguments: N and F, the frame that ends the run and prints the count.
local frames, last = 0, 1
local world, image
local boxes = {}

function love.load(args)
  local n = tonumber(args[1])
  last = tonumber(args[2])
  love.graphics.setDefaultFilter("nearest", "nearest")
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
  love.physics.setMeter(10)
  world = love.physics.newWorld(0, 10 * 10, true)
  local floor = love.physics.newBody(world, 400, 590, "static")
  local floorFixture = love.physics.newFixture(floor, love.physics.newRectangleShape(800, 20), 0)
  floorFixture:setFriction(0.2)
  floorFixture:setRestitution(0.1)
  local shape = love.physics.newRectangleShape(8, 8)
  for i = 0, n - 1 do
    local col, row = i % 70, math.floor(i / 70)
    local body = love.physics.newBody(world, 55 + col * 10 + (row % 2) * 4, 575 - row * 10, "dynamic")
    body:setLinearDamping(0.1)
    body:setAngularDamping(0.1)
    local fixture = love.physics.newFixture(body, shape, 1)
    fixture:setFriction(0.2)
    fixture:setRestitution(0.1)
    boxes[i + 1] = body
  end
end

function love.update()
  world:update(1 / 60, 10, 10)
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end

function love.draw()
  for i = 1, #boxes do
    local b = boxes[i]
    love.graphics.draw(image, b:getX(), b:getY(), b:getAngle(), 1, 1, 4, 4)
  end
end
