-- A table used as a list of N values, made S times: append them, read each by index, sort.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local s = 0
for r = 1, S do
  local l = {}
  for i = 0, N - 1 do l[#l + 1] = (i * 7919) % 100003 end
  for i = 0, N - 1 do s = s + l[i + 1] end
  table.sort(l)
  s = s + l[1] + l[N]
end
print(s % 1000000)
