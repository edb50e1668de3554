-- Prints the OpenGL renderer's name (the benchmark checks that it is llvmpipe) and ends.
function love.load()
  local _, _, _, device = love.graphics.getRendererInfo()
  print(device)
  love.event.quit()
end
