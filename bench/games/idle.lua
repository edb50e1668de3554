-- What the game asks for, as a Lua game does it: N entities made as a room start makes them
-- (each with an id, kept in the list of live entities and found by id), and a loop of S steps
-- that ends in step S with their count. Idle entities ask for no work in a step, so the steps
-- do none: the row of idle steps has no peer (the runner's cost of an instance that does
-- nothing, against nothing).
local N, S = tonumber(arg[1]), tonumber(arg[2])
local byId, live = {}, {}
local function add(object)
  local e = {id = 100001 + #live, object = object, x = 0, y = 0}
  byId[e.id] = e
  live[#live + 1] = e
end
add("control")
for k = 1, N do add("idle") end
local steps = 0
local running = true
while running do
  steps = steps + 1
  if steps >= S then
    local c = 0
    for i = 1, #live do
      if live[i].object == "idle" then c = c + 1 end
    end
    print(c)
    running = false
  end
end
