-- N instance records made as a room start makes them (kept by id, in the room's list and in
-- their object's list, linked lists), taken out to a second list and brought back, then
-- destroyed, as deactivate.txt does: each change is flagged and noted first, then applied by a
-- walk of the lists.
local N = tonumber(arg[1])
local byId = {}
local room, off, object = {}, {}, {}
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
local control = {id = 100001, idle = false}
byId[control.id] = control
link(room, control, "next", "prev")
for k = 1, N do
  local inst = {id = 100001 + k, idle = true, x = 0, y = 0, depth = 0, marked = false, off = false}
  byId[inst.id] = inst
  link(room, inst, "next", "prev")
  link(object, inst, "onext", "oprev")
end
-- step 1: deactivate every idle instance, then move the flagged ones
local changed = {}
local inst = object.head
while inst do
  inst.off = true
  changed[#changed + 1] = inst
  inst = inst.onext
end
inst = room.head
while inst do
  local n = inst.next
  if inst.off then
    unlink(room, inst, "next", "prev")
    link(off, inst, "next", "prev")
    unlink(object, inst, "onext", "oprev")
  end
  inst = n
end
-- step 2: count, reactivate every idle instance, move them back
print(count())
changed = {}
inst = off.head
while inst do
  inst.off = false
  changed[#changed + 1] = inst
  inst = inst.next
end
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
-- step 3: destroy them all, then take the marked ones out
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
-- step 4
print(count())
