-- A table used as a list of N values, made S times: append them, read each by index, search
-- for 100 of them, sort.
local N, S = tonumber(arg[1]), tonumber(arg[2])
local function find(t, v)
  for k = 1, #t do
    if t[k] == v then return k - 1 end
  end
  return -1
end
local s = 0
for r = 1, S do
  local l = {}
  for i = 0, N - 1 do l[#l + 1] = (i * 7919) % 100003 end
  for i = 0, N - 1 do s = s + l[i + 1] end
  for i = 0, 99 do s = s + find(l, (i * 7919000) % 100003) end
  table.sort(l)
  s = s + l[1] + l[N]
end
print(s % 1000000)
