-- N instance records made as a room start makes them (kept by id, in the room's list and in
-- their object's list, both linked lists), destroyed over S steps in the order k * 7919 mod N:
-- each step marks its share, then a walk of the room's list takes every marked record out of
-- the id table and out of both lists.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local byId = {}
local room = {}    -- head, tail of the room's list (links next, prev)
local object = {}  -- head, tail of the object's list (links onext, oprev)
local count = 0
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
  local inst = {id = 100001 + #byId, x = 0, y = 0, depth = 0, visible = true, marked = false}
  byId[#byId + 1] = inst
  link(room, inst, "next", "prev")
  if isIdle then
    link(object, inst, "onext", "oprev")
    count = count + 1
  end
end
add(false)
for k = 1, N do add(true) end
local ids = {}
for k, inst in ipairs(byId) do ids[inst.id] = inst end
byId = ids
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
for s = 1, S do
  for k = (s - 1) * N // S, s * N // S - 1 do
    local inst = byId[100002 + k * 7919 % N]
    if inst and not inst.marked then inst.marked = true end
  end
  removeMarked()
end
print(count)
