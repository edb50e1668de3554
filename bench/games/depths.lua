-- What the game asks for, as a Lua game does it: 3 * N entities made at the depths 10, -10 and
-- 0 in turn (each with an id, kept in the layer of its depth and found by id), drawn deepest
-- layer first, each layer in the order made: the layers are kept in order of depth, a new
-- depth finding its place among the few there are. Counts them in drawing order.
local N = tonumber(arg[1])
local byId = {}
local layers, depths = {}, {}  -- depth -> its entities; the depths, deepest first
local lastId = 100000
local function add(depth)
  lastId = lastId + 1
  local e = {id = lastId, x = 0, y = 0, depth = depth}
  byId[lastId] = e
  local layer = layers[depth]
  if not layer then
    layer = {}
    layers[depth] = layer
    local k = 1
    while depths[k] and depths[k] > depth do k = k + 1 end
    table.insert(depths, k, depth)
  end
  layer[#layer + 1] = e
end
add(20)
for _, depth in ipairs({10, -10, 0}) do
  for k = 1, N do add(depth) end
end
local n = 0
for _, depth in ipairs(depths) do
  local layer = layers[depth]
  for k = 1, #layer do
    if layer[k] then n = n + 1 end
  end
end
print(n)
