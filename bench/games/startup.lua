-- What the runner's start-up does with the game file's sounds, as a Lua game would: walk the
-- file's chunks and find each sound (its record in the sound chunk, the place and length of its
-- data in the audio chunk) without reading the data, which a sound decoded while it plays
-- needs only then. Prints N like the game.
local N = tonumber(arg[1])
local f = assert(io.open(arg[3], "rb"))
local function u32(at)
  if at then f:seek("set", at) end
  return string.unpack("<I4", f:read(4))
end
assert(f:read(4) == "FORM")
local length = u32()
local at = 8
local found = 0
while at < length + 8 do
  f:seek("set", at)
  local tag = f:read(4)
  local size = u32()
  local payload = at + 8
  if tag == "SOND" or tag == "AUDO" then
    local count = u32(payload)
    local offsets = {}
    for k = 1, count do offsets[k] = u32() end
    for k = 1, count do
      if offsets[k] ~= 0 then
        -- A sound record's kind and data index; a data entry's length.
        if tag == "SOND" then
          f:seek("set", offsets[k] + 4)
          local kind = u32()
          f:seek("set", offsets[k] + 32)
          assert(kind > 0 and u32() >= 0)
        else
          assert(u32(offsets[k]) > 0)
          found = found + 1
        end
      end
    end
  end
  at = payload + size
end
f:close()
assert(found == N)
print(N)
