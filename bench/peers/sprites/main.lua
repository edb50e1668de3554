-- N sprites of 32 x 32 moved each frame: N entities with a solid white 32 x 32 image, each moving
-- one pixel right a frame and wrapping past the right edge, drawn one by one. Entity i starts at
-- ((i * 7919) % 768, (i * 104729) % 568). Arguments: N and F, the frame that ends the run and
-- prints the count.
local frames, last = 0, 1
local image
local sprites = {}

function love.load(args)
  local n = tonumber(args[1])
  last = tonumber(args[2])
  -- Sampled as the runner samples by default: nearest texel.
  love.graphics.setDefaultFilter("nearest", "nearest")
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
  for i = 0, n - 1 do
    sprites[i + 1] = {x = (i * 7919) % 768, y = (i * 104729) % 568}
  end
end

function love.update()
  for i = 1, #sprites do
    local s = sprites[i]
    s.x = s.x + 1
    if s.x > 800 then s.x = s.x - 832 end
  end
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end

function love.draw()
  for i = 1, #sprites do
    local s = sprites[i]
    love.graphics.draw(image, s.x, s.y)
  end
end
