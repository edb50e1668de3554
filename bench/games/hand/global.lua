-- A field of the table of globals incremented N times (a game's global is a table's field).
local N = tonumber(arg[1])
local global = {g = 0}
for i = 0, N - 1 do global.g = global.g + 1 end
print(global.g)
