-- What the game asks for, as a Lua game does it: S rounds of N entities made one by one (each
-- with an id, kept in the list of live entities and found by id); the entities of the object
-- moved from that list to a list of inactive ones, counted in the live list (none), moved back,
-- then destroyed: each leaves the id table and the list, whose pass drops the dead.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local byId, live, inactive = {}, {}, {}
local lastId = 100000
local function add(object)
  lastId = lastId + 1
  local e = {id = lastId, object = object, x = 0, y = 0, dead = false}
  byId[lastId] = e
  live[#live + 1] = e
end
-- Keeps in `list` the entities for which keep(e) holds, in order; the others go to `out`
-- (when given).
local function split(list, keep, out)
  local j = 0
  for i = 1, #list do
    local e = list[i]
    if keep(e) then
      j = j + 1
      list[j] = e
    elseif out then
      out[#out + 1] = e
    end
  end
  for i = #list, j + 1, -1 do list[i] = nil end
end
local function count()
  local c = 0
  for i = 1, #live do
    if live[i].object == "idle" then c = c + 1 end
  end
  return c
end
local function notIdle(e) return e.object ~= "idle" end
local function alive(e) return not e.dead end
add("control")
local seen = 0
for r = 1, S do
  -- step 1: make them
  for k = 1, N do add("idle") end
  -- step 2: deactivate the object's entities
  split(live, notIdle, inactive)
  -- step 3: count, then activate them again
  seen = seen + count()
  for i = 1, #inactive do
    live[#live + 1] = inactive[i]
    inactive[i] = nil
  end
  -- step 4: destroy them all
  for i = 1, #live do
    local e = live[i]
    if e.object == "idle" then
      e.dead = true
      byId[e.id] = nil
    end
  end
  split(live, alive)
end
print(seen)
print(count())
