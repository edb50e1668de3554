-- The window of the runner's game: 800 x 600, vsync off.
function love.conf(t)
  t.window.title = "PeerRenderer"
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
end
