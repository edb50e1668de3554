-- S rounds of N instance records made one by one (kept by id, in the room's list and in their
-- object's list, linked lists), taken out to a second list and brought back, then destroyed,
-- as deactivate.txt does: each change is flagged and noted first, then applied by a walk of
-- the lists.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local byId = {}
local room, off, object = {}, {}, {}
local lastId = 100000
local function link(list, inst, nextKey, prevKey)
  inst[nextKey] = nil
  inst[prevKey] = list.tail
  if list.tail then list.tail[nextKey] = inst else list.head = inst end
  list.tail = inst
end
local function unlink(list, inst, nextKey, prevKey)
  local p, n = inst[prevKey], inst[nextKey]
  if p then p[nextKey] = n else list.head = n end
  if n then n[prevKey] = p else list.tail = p end
end
local function count()
  local c = 0
  local inst = object.head
  while inst do
    if not inst.marked and not inst.off then c = c + 1 end
    inst = inst.onext
  end
  return c
end
-- Sets the flag of every instance from head on (links nextKey) and notes each as changed.
local function flagAll(head, nextKey, off)
  local changed = {}
  local inst = head
  while inst do
    inst.off = off
    changed[#changed + 1] = inst
    inst = inst[nextKey]
  end
  return changed
end
local function add(idle)
  lastId = lastId + 1
  local inst = {id = lastId, idle = idle, x = 0, y = 0, depth = 0, marked = false, off = false}
  byId[inst.id] = inst
  link(room, inst, "next", "prev")
  if idle then link(object, inst, "onext", "oprev") end
end
add(false)
local seen = 0
for r = 1, S do
  -- step 1: make them
  for k = 1, N do add(true) end
  -- step 2: deactivate every idle instance, then move the flagged ones
  flagAll(object.head, "onext", true)
  local inst = room.head
  while inst do
    local n = inst.next
    if inst.off then
      unlink(room, inst, "next", "prev")
      link(off, inst, "next", "prev")
      unlink(object, inst, "onext", "oprev")
    end
    inst = n
  end
  -- step 3: count, reactivate every idle instance, move them back
  seen = seen + count()
  flagAll(off.head, "next", false)
  inst = off.head
  while inst do
    local n = inst.next
    if not inst.off then
      unlink(off, inst, "next", "prev")
      link(room, inst, "next", "prev")
      link(object, inst, "onext", "oprev")
    end
    inst = n
  end
  -- step 4: destroy them all, then take the marked ones out
  inst = object.head
  while inst do
    inst.marked = true
    inst = inst.onext
  end
  inst = room.head
  while inst do
    local n = inst.next
    if inst.marked then
      byId[inst.id] = nil
      unlink(room, inst, "next", "prev")
      unlink(object, inst, "onext", "oprev")
    end
    inst = n
  end
end
print(seen)
print(count())
