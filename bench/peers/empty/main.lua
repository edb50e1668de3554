-- The empty frame: nothing to update or draw; love.run clears the window and presents each
-- frame. Arguments: N (unused) and F, the frame that ends the run and prints the count.
local frames, last = 0, 1

function love.load(args)
  last = tonumber(args[2])
end

function love.update()
  frames = frames + 1
  if frames >= last then
    print(frames)
    love.event.quit()
  end
end
