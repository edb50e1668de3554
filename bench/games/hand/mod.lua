-- local s = 0; for i = 0, N - 1: s = s + i % 7; print(s)
local N = tonumber(arg[1])
local s = 0
for i = 0, N - 1 do s = s + i % 7 end
print(s)
