-- N instance records made as a room start makes them (kept by id and in the room's list),
-- and a controller that ends the loop in step S; each step looks for instances marked for
-- removal, as a plain runner does after its event phases.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local byId, active = {}, {}
local function add(object)
  local inst = {id = 100001 + #active, object = object, x = 0, y = 0, depth = 0, visible = true,
                marked = false}
  byId[inst.id] = inst
  active[#active + 1] = inst
end
add(1)
for k = 1, N do add(0) end
local steps = 0
local running = true
while running do
  steps = steps + 1
  if steps >= S then
    print(N)
    running = false
  end
  for k = 1, #active do
    if active[k].marked then byId[active[k].id] = nil end
  end
end
