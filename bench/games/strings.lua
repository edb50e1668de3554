-- Building and splitting N lines of three numbers with the string library.
local N = tonumber(arg[1])
local s = 0
for i = 0, N - 1 do
  local line = tostring(i) .. "," .. tostring(i * 2) .. "," .. tostring(i * 3)
  local p = string.find(line, ",", 1, true)
  local a = string.sub(line, 1, p - 1)
  line = string.sub(line, p + 1)
  p = string.find(line, ",", 1, true)
  local b = string.sub(line, 1, p - 1)
  line = string.sub(line, p + 1)
  s = s + tonumber(a) + tonumber(b) + tonumber(line)
end
print(s % 1000000)
