-- 3 * N instance records made as a room start makes them (kept by id and in the room's list
-- in order of depth, equal depths in the order made) at the depths 10, -10 and 0 in turn, and
-- a controller that ends the loop in its first step. The list keeps the first and last record
-- of each depth, so that a record finds its place without a walk.
local N = tonumber(arg[1])
local byId = {}
local head, tail
local runs = {}  -- depth -> {first, last}
local depths = {} -- the depths present, in increasing order
local function place(inst)
  local run = runs[inst.depth]
  local before
  if run then
    before = run.last.next
  else
    local k = 1
    while depths[k] and depths[k] < inst.depth do k = k + 1 end
    if depths[k] then before = runs[depths[k]].first end
    table.insert(depths, k, inst.depth)
    run = {first = inst}
    runs[inst.depth] = run
  end
  run.last = inst
  inst.next = before
  if before then
    inst.prev = before.prev
    before.prev = inst
  else
    inst.prev = tail
    tail = inst
  end
  if inst.prev then inst.prev.next = inst else head = inst end
end
local function add(depth)
  local inst = {id = 100001 + #byId, x = 0, y = 0, depth = depth, visible = true, marked = false}
  byId[#byId + 1] = inst
  place(inst)
end
add(20)
for _, depth in ipairs({10, -10, 0}) do
  for k = 1, N do add(depth) end
end
local n = 0
local i = head
while i do n = n + 1; i = i.next end
print(n)
