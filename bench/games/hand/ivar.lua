-- A field of one table incremented N times.
local N = tonumber(arg[1])
local self = {hp = 0}
for i = 0, N - 1 do self.hp = self.hp + 1 end
print(self.hp)
