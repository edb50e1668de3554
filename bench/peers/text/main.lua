-- 2,000 lines of text a frame: "The quick brown fox jumps over the lazy dog 0123456789" printed
-- 2,000 times at x 0 and y (i % 60) * 10, in DejaVu Sans at 12 pixels, the font file the
-- runner's game was built from. Arguments: N (unused) and F, the frame that ends the run and
-- prints the count.
local frames, last = 0, 1
local font
local line = "The quick brown fox jumps over the lazy dog 0123456789"

function love.load(args)
  last = tonumber(args[2])
  love.graphics.setDefaultFilter("nearest", "nearest")
  -- The font file lies outside the game's folder, where love.filesystem does not reach.
  local file = assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
  local bytes = file:read("*a")
  file:close()
  local data = love.filesystem.newFileData(bytes, "DejaVuSans.ttf")
  font = love.graphics.newFont(love.font.newTrueTypeRasterizer(data, 12))
  love.graphics.setFont(font)
end

function love.update()
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end

function love.draw()
  for i = 0, 1999 do
    love.graphics.print(line, 0, (i % 60) * 10)
  end
end
