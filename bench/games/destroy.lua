-- What the game asks for, as a Lua game does it: rounds of N entities made one by one (each
-- with an id, kept in the list of live entities and found by id), then destroyed by id over T
-- steps in the order k * 7919 mod N: a destroyed entity leaves the id table at once and the
-- list at the end of its step, whose pass drops the dead. The count at the end walks the list,
-- as instance_number does. S is the number of rounds times 100 plus T.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local rounds, T = S // 100, S % 100
local byId, live = {}, {}
local lastId = 100000
local function add(object)
  lastId = lastId + 1
  local e = {id = lastId, object = object, x = 0, y = 0, dead = false}
  byId[lastId] = e
  live[#live + 1] = e
  return lastId
end
-- The end of a step: the dead leave the list, the others keep their order.
local function dropDead()
  local j = 0
  for i = 1, #live do
    local e = live[i]
    if not e.dead then
      j = j + 1
      live[j] = e
    end
  end
  for i = #live, j + 1, -1 do live[i] = nil end
end
add("control")
local first = 0
for r = 1, rounds do
  for k = 0, N - 1 do
    local id = add("idle")
    if k == 0 then first = id end
  end
  for s = 1, T do
    for k = (s - 1) * N // T, s * N // T - 1 do
      local id = first + k * 7919 % N
      local e = byId[id]
      if e then
        e.dead = true
        byId[id] = nil
      end
    end
    dropDead()
  end
end
local count = 0
for i = 1, #live do
  if live[i].object == "idle" then count = count + 1 end
end
print(count)
print(first)
