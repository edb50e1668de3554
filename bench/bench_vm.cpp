// The interpreter against Lua 5.4 on the same algorithms: integer and real arithmetic loops,
// comparisons with branches, and string concatenation. Each program is assembled bytecode run
// through the interpreter as compiled game code is (variables are locals holding values), and
// the same loop written in Lua. Prints both times and the ratio ours / Lua.
//   bench_vm [iterations [name filter]]
#include "AsmProgram.h"
#include "foundation/Console.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"

#include "BenchCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One benchmark written twice. Both versions have to return the same value for the same n, because
// main compares the two results as text and a mismatch makes the exit code 1.
struct Case {
    const char* name;
    // "@H" is replaced as well, by half that count; the branching case uses it, while its Lua twin
    // works out n // 2 itself.
    const char* assembly;  // "@N" stands for the iteration count
    const char* lua;       // defines function run(n)
    // Evens out cases that do more work per pass. The string case appends 32 times in each outer
    // pass, so with scale 32 the default 10000000 iterations become 312500 passes, again 10000000
    // appends.
    int64_t scale;         // the loop runs iterations / scale times
};

// The results can be checked by hand. In the branching case with n = 10000000 the counter climbs
// to 5000000 and falls back to 0, passing 500 once each way, so both sides return 2. The string
// case restarts its text in each outer pass and ends with 32 times "ab", 64 bytes.
const Case kCases[] = {
    {"integer arithmetic", R"(
.code run locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
loop:
    push.l.v local.1
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    push.i.e 3
    mul.i.v
    add.v.v
    push.i 65535
    and.i.v
    pop.v.v local.0
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b loop
done:
    push.l.v local.0
    ret.v
)",
     R"(function run(n)
  local s = 0
  local i = 0
  while i < n do
    s = (s + i * 3) & 65535
    i = i + 1
  end
  return s
end)", 1},
    {"mod loop on locals", R"(
.code run locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
loop:
    push.l.v local.1
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    push.i.e 7
    mod.i.v
    add.v.v
    pop.v.v local.0
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b loop
done:
    push.l.v local.0
    ret.v
)",
     R"(function run(n)
  local s = 0
  for i = 0, n - 1 do s = s + i % 7 end
  return s
end)", 1},
    {"real arithmetic", R"(
.code run locals=3
    push.d 0
    conv.d.v
    pop.v.v local.0
    push.d 0.5
    conv.d.v
    pop.v.v local.1
    push.i.e 0
    conv.i.v
    pop.v.v local.2
loop:
    push.l.v local.2
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    push.d 1.5
    mul.d.v
    add.v.v
    push.l.v local.0
    push.d 0.001
    mul.d.v
    sub.v.v
    pop.v.v local.0
    push.l.v local.1
    push.d 0.25
    add.d.v
    pop.v.v local.1
    push.l.v local.2
    push.i.e 1
    add.i.v
    pop.v.v local.2
    b loop
done:
    push.l.v local.0
    ret.v
)",
     R"(function run(n)
  local s = 0.0
  local x = 0.5
  local i = 0
  while i < n do
    s = s + x * 1.5 - s * 0.001
    x = x + 0.25
    i = i + 1
  end
  return s
end)", 1},
    {"comparisons and branches", R"(
.code run locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
    push.i.e 0
    conv.i.v
    pop.v.v local.2
loop:
    push.l.v local.2
    push.i @N
    set.i.v lt
    bf done
    push.l.v local.2
    push.i @H
    set.i.v lt
    bf down
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b next
down:
    push.l.v local.1
    push.i.e 1
    sub.i.v
    pop.v.v local.1
next:
    push.l.v local.1
    push.i 500
    set.i.v eq
    bf step
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
step:
    push.l.v local.2
    push.i.e 1
    add.i.v
    pop.v.v local.2
    b loop
done:
    push.l.v local.0
    push.l.v local.1
    add.v.v
    ret.v
)",
     R"(function run(n)
  local a = 0
  local c = 0
  local i = 0
  local h = n // 2
  while i < n do
    if i < h then c = c + 1 else c = c - 1 end
    if c == 500 then a = a + 1 end
    i = i + 1
  end
  return a + c
end)", 1},
    {"string concatenation", R"(
.code run locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.1
outer:
    push.l.v local.1
    push.i @N
    set.i.v lt
    bf done
    push.s ""
    conv.s.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.2
inner:
    push.l.v local.2
    push.i.e 32
    set.i.v lt
    bf next
    push.l.v local.0
    push.s "ab"
    add.s.v
    pop.v.v local.0
    push.l.v local.2
    push.i.e 1
    add.i.v
    pop.v.v local.2
    b inner
next:
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b outer
done:
    push.l.v local.0
    ret.v
)",
     R"(function run(n)
  local s = ""
  local j = 0
  while j < n do
    s = ""
    local k = 0
    while k < 32 do
      s = s .. "ab"
      k = k + 1
    end
    j = j + 1
  end
  return s
end)", 32},
};

// Has to format exactly as the Lua callback in main does, since the two texts are compared.
// Strings are reduced to their length, so their contents are not checked, and a null string
// pointer counts as length 0. Numbers keep six significant digits: 1234567 becomes 1.23457e+06 on
// both sides.
std::string ResultText(const RValue& v) {
    char buffer[64];
    if (RValue_IsString(&v)) return std::string("string of ") + std::to_string(v.pRefString ? v.pRefString->m_Size : 0);
    std::snprintf(buffer, sizeof buffer, "%.6g", v.val);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t iterations = argc > 1 ? std::atoll(argv[1]) : 10000000;
    // Text that is not a number reads as 0 and is raised to 64 too. The floor leaves the case with
    // scale 32 two passes, so no loop is empty and n / 2 is at least 1.
    if (iterations < 64) iterations = 64;
    const int kRepeats = 5;
    std::printf("%-28s %12s %12s %8s   %s\n", "benchmark", "ours (ms)", "Lua (ms)", "ratio", "results");
    bool allMatch = true;
    const char* filter = argc > 2 ? argv[2] : nullptr;
    for (const Case& c : kCases) {
        // A case-sensitive substring match: "arithmetic" picks the integer and the real case.
        if (filter && !std::strstr(c.name, filter)) continue;
        int64_t n = iterations / c.scale;
        // The counts are put in as literals before assembly, so the program is assembled once per
        // case, outside the timed part.
        std::string text = bench::ReplaceAll(bench::ReplaceAll(c.assembly, "@N", std::to_string(n)), "@H",
                                             std::to_string(n / 2));
        AsmProgram program(text);
        if (!program.ok()) {
            std::fprintf(stderr, "%s: %s\n", c.name, program.error().c_str());
            return 1;
        }
        double ours = 1e30;
        std::string ourResult;
        for (int r = 0; r < kRepeats; ++r) {
            RValue result = RValue_MakeUndefined();
            // Only the execution is timed; formatting and releasing the result come after the
            // clock has stopped. The programs work on locals and literals alone and return through
            // result.
            ours = std::min(ours, bench::TimeSeconds([&] { Code_Execute(nullptr, nullptr, program.CodeAt(0), &result); }));
            // Must come before the release, because for a string it reads the size from the string
            // object itself.
            ourResult = ResultText(result);
            RValue_Release(&result);
        }

        std::string luaResult;
        const double lua = bench::LuaBestRun(c.lua, c.name, n, kRepeats, &luaResult, [](lua_State* L) {
            // Tests the exact type because lua_isstring also accepts numbers, which would then be
            // reported by length.
            if (lua_type(L, -1) == LUA_TSTRING) {
                size_t len = 0;
                lua_tolstring(L, -1, &len);
                return std::string("string of ") + std::to_string(len);
            }
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.6g", lua_tonumber(L, -1));
            return std::string(buffer);
        });
        // A negative time is taken as failure of the Lua side and ends the whole run.
        if (lua < 0) return 1;
        // A mismatch does not stop the run: the row shows "!=", the remaining cases still run, and
        // the exit code reports it.
        bool match = ourResult == luaResult;
        allMatch = allMatch && match;
        // Seconds become milliseconds here. For example, 0.05 s against 0.04 s prints 50.00, 40.00
        // and a ratio of 1.25, meaning slower than Lua.
        std::printf("%-28s %12.2f %12.2f %8.2f   %s%s%s\n", c.name, ours * 1e3, lua * 1e3, ours / lua, ourResult.c_str(),
                    match ? " = " : " != ", luaResult.c_str());
    }
    QVObjectBase_PurgePool();
    // The exit code reflects matching results only, never the speed ratios.
    return allMatch ? 0 : 1;
}
