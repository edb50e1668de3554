-- 10,000 tables, then N passes that add one to a field of each, last to first.
local N = tonumber(arg[1])
local things = {}
for i = 1, 10000 do things[i] = {v = 0} end
for i = 0, N - 1 do
  for k = #things, 1, -1 do
    local self = things[k]
    self.v = self.v + 1
  end
end
print(#things)
print(things[1].v)
