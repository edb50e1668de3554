-- Rounds of N instance records made one by one (kept by id, in the room's list and in their
-- object's list, both linked lists), then destroyed over T steps in the order k * 7919 mod N:
-- each step marks its share, then a walk of the room's list takes every marked record out of
-- the id table and out of both lists. S is the number of rounds times 100 plus T.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local rounds, T = S // 100, S % 100
local byId = {}
local room = {}    -- head, tail of the room's list (links next, prev)
local object = {}  -- head, tail of the object's list (links onext, oprev)
local count = 0
local lastId = 100000
local function link(list, inst, nextKey, prevKey)
  inst[prevKey] = list.tail
  if list.tail then list.tail[nextKey] = inst else list.head = inst end
  list.tail = inst
end
local function unlink(list, inst, nextKey, prevKey)
  local p, n = inst[prevKey], inst[nextKey]
  if p then p[nextKey] = n else list.head = n end
  if n then n[prevKey] = p else list.tail = p end
end
local function add(isIdle)
  lastId = lastId + 1
  local inst = {id = lastId, x = 0, y = 0, depth = 0, visible = true, marked = false}
  byId[lastId] = inst
  link(room, inst, "next", "prev")
  if isIdle then
    link(object, inst, "onext", "oprev")
    count = count + 1
  end
  return lastId
end
local function removeMarked()
  local inst = room.head
  while inst do
    local n = inst.next
    if inst.marked then
      byId[inst.id] = nil
      unlink(room, inst, "next", "prev")
      unlink(object, inst, "onext", "oprev")
      count = count - 1
    end
    inst = n
  end
end
add(false)
local first = 0
for r = 1, rounds do
  for k = 0, N - 1 do
    local id = add(true)
    if k == 0 then first = id end
  end
  for s = 1, T do
    for k = (s - 1) * N // T, s * N // T - 1 do
      local inst = byId[first + k * 7919 % N]
      if inst and not inst.marked then inst.marked = true end
    end
    removeMarked()
  end
end
print(count)
print(first)
