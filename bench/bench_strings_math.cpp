// String and math built-ins against Lua 5.4 on the same loops. Our side is a game file made by
// the builder, loaded by the runner's loader (which registers every family), whose code entries
// call the built-ins through the function table as compiled games do; the Lua side runs the same
// loops with its own string and math library. Prints both times, the ratio ours / Lua (aim: at
// most 1.5) and each side's result.
//   bench_strings_math [iterations [name filter]]
#include "BenchCode.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"

namespace {

using namespace bench::code;

// Assembler text of `for (v = 0; v < limit; v += 1) body` (limit: a text pushing a value).
std::string For(const std::string& v, const std::string& limit, const std::string& body, const std::string& label) {
    return "    push.i 0\n    conv.i.v\n    pop.v.v local.$" + v + "\n" + label + ":\n    push.l.v local.$" + v + "\n" +
           limit + "    set.v.v lt\n    bf " + label + "_end\n" + body + "    push.l.v local.$" + v +
           "\n    push.i 1\n    add.i.v\n    pop.v.v local.$" + v + "\n    b " + label + "\n" + label + "_end:\n";
}
std::string Entry(const std::string& name, const std::string& body) {
    return ".code " + name + " locals=8\n" + Int(0) + Store("sum") + body + Local("sum") + "    ret.v\n";
}

// The number a code entry answered (its sum may be an int32, an int64 or a real).
double NumberOf(const RValue& v) {
    switch (v.kind & VALUE_KIND_MASK) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    case VALUE_REAL: return v.val;
    default: return -1;
    }
}

const char kFields[] = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta,iota,kappa,lambda,mu";
const char kMixed[] = "h\\xC3\\xA9llo, w\\xC3\\xB6rld, \\xE2\\x82\\xAC 12, caf\\xC3\\xA9, na\\xC3\\xAFve, ";
const char kMixedLua[] = "h\xC3\xA9llo, w\xC3\xB6rld, \xE2\x82\xAC 12, caf\xC3\xA9, na\xC3\xAFve, ";

struct Case {
    const char* name;
    std::string code;  // the entry's body; local $n holds the iteration count
    std::string lua;   // defines run(n)
    bool sameResult;   // both sides compute the same number
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // s = s + string(i), starting again after 1000 bytes; the result is the last length.
    cases.push_back({"append string(i)",
                     Text("") + Store("s") +
                         For("i", Local("n"),
                             Local("s") + Call("string", {Local("i")}) + "    add.v.v\n" + Store("s") +
                                 Call("string_byte_length", {Local("s")}) + Int(1000) +
                                 "    set.v.v gt\n    bf keep\n" + Text("") + Store("s") + "keep:\n",
                             "a") +
                         Call("string_byte_length", {Local("s")}) + Store("sum"),
                     R"(function run(n)
  local s = ""
  for i = 0, n - 1 do
    s = s .. tostring(i)
    if #s > 1000 then s = "" end
  end
  return #s
end)", true});
    cases.push_back({"string_upper",
                     For("i", Local("n"),
                         AddToSum(Call("string_byte_length",
                                       {Call("string_upper", {Text("The Quick Brown Fox Jumps Over 13 Lazy Dogs")})})),
                         "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + #string.upper("The Quick Brown Fox Jumps Over 13 Lazy Dogs") end
  return sum
end)", true});
    // Split a comma-separated text with string_pos and string_copy: the count of field bytes.
    const std::string split =
        Text(kFields) + Store("t") + "b:\n" + Call("string_pos", {Text(","), Local("t")}) + Store("p") + Local("p") +
        Int(0) + "    set.v.v gt\n    bf b_end\n" +
        AddToSum(Call("string_length", {Call("string_copy", {Local("t"), Int(1), Local("p") + Int(1) + "    sub.v.v\n"})})) +
        Call("string_copy", {Local("t"), Local("p") + Int(1) + "    add.v.v\n", Int(100000)}) + Store("t") +
        "    b b\nb_end:\n" + AddToSum(Call("string_length", {Local("t")}));
    cases.push_back({"split with string_pos and string_copy", For("i", Local("n"), split, "a"),
                     std::string(R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do
    local t = ")") + kFields + R"("
    while true do
      local p = string.find(t, ",", 1, true)
      if not p then break end
      sum = sum + #string.sub(t, 1, p - 1)
      t = string.sub(t, p + 1, 100000)
    end
    sum = sum + #t
  end
  return sum
end)", true});
    // Walk a long text character by character with string_char_at, counting the commas.
    auto walk = [](const std::string& piece, int copies) {
        std::string text;
        for (int k = 0; k < copies; ++k) text += piece;
        return Text(text) + Store("t") + Call("string_length", {Local("t")}) + Store("len") +
               For("i", Local("n"),
                   For("j", Local("len"),
                       Call("string_char_at", {Local("t"), Local("j") + Int(1) + "    add.v.v\n"}) + Text(",") +
                           "    set.v.v eq\n    bf c_skip\n" + AddToSum(Int(1)) + "c_skip:\n",
                       "c"),
                   "a");
    };
    auto luaWalk = [](const std::string& piece, int copies) {
        return "local text = string.rep(\"" + piece + R"(", )" + std::to_string(copies) + R"()
function run(n)
  local sum = 0
  for i = 0, n - 1 do
    for j = 1, #text do
      if string.sub(text, j, j) == "," then sum = sum + 1 end
    end
  end
  return sum
end)";
    };
    // Lua walks the texts by bytes; ours walks them by code points. Ten times the text in a
    // tenth of the runs costs the same when a walk is linear (the kept cursor makes it so).
    cases.push_back({"walk an ASCII text with string_char_at", walk(kFields, 20), luaWalk(kFields, 20), true});
    cases.push_back({"walk a UTF-8 text with string_char_at", walk(kMixed, 20), luaWalk(kMixedLua, 20), true});
    cases.push_back({"walk a UTF-8 text 10x as long", walk(kMixed, 200), luaWalk(kMixedLua, 200), true});
    cases.push_back({"point_distance",
                     For("i", Local("n"), AddToSum(Call("point_distance", {Local("i"), Int(0), Int(3), Int(4)})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do
    local dx, dy = 3 - i, 4 - 0
    sum = sum + math.sqrt(dx * dx + dy * dy)
  end
  return sum
end)", false});
    cases.push_back({"point_direction",
                     For("i", Local("n"), AddToSum(Call("point_direction", {Int(0), Int(0), Local("i"), Int(-7)})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do
    local a = math.deg(math.atan(-7, i))
    sum = sum + (a <= 0 and -a or 360 - a)
  end
  return sum
end)", false});
    cases.push_back({"lengthdir_x",
                     For("i", Local("n"), AddToSum(Call("lengthdir_x", {Int(10), Local("i")})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + 10 * math.cos(math.rad(i)) end
  return sum
end)", false});
    cases.push_back({"dsin", For("i", Local("n"), AddToSum(Call("dsin", {Local("i")})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + math.sin(math.rad(i)) end
  return sum
end)", false});
    // The floor of every case above: a loop calling a built-in that does almost nothing.
    cases.push_back({"call floor: abs(i)", For("i", Local("n"), AddToSum(Call("abs", {Local("i")})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + math.abs(i) end
  return sum
end)", true});
    cases.push_back({"irandom", For("i", Local("n"), AddToSum(Call("irandom", {Int(99)})), "a"),
                     R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + math.random(0, 99) end
  return sum
end)", false});
    return cases;
}

// Each case's entry runs with $n = iterations / scale.
int64_t ScaleOf(const Case& c) {
    if (std::strstr(c.name, "10x") != nullptr) return 10000;
    if (std::strstr(c.name, "walk") != nullptr) return 1000;
    if (std::strstr(c.name, "split") != nullptr) return 10;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t iterations = argc > 1 ? std::max<int64_t>(std::atoll(argv[1]), 1000) : 2000000;
    const char* filter = argc > 2 ? argv[2] : nullptr;
    const int kRepeats = 5;
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;

    // The game: one entry a case, each first setting $n.
    const std::vector<Case> cases = Cases();
    std::string code;
    for (size_t k = 0; k < cases.size(); ++k)
        code += Entry("case" + std::to_string(k), Int(iterations / ScaleOf(cases[k])) + Store("n") + cases[k].code);
    std::string desc = "format 16\nname \"BenchStringsMath\"\n";
    const char* locals[] = {"i", "j", "n", "sum", "s", "t", "p", "len"};
    for (int k = 0; k < 8; ++k) desc += std::string("variable local ") + locals[k] + " slot=" + std::to_string(k) + "\n";
    desc += "code\n" + code + "end\n";
    if (!bench::LoadGame(desc)) return 1;
    CInstance self(0, 0, 1, 0, false);

    std::printf("%-40s %12s %12s %8s   %s\n", "benchmark", "ours (ms)", "Lua (ms)", "ratio", "results");
    bool allMatch = true;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        if (filter != nullptr && std::strstr(c.name, filter) == nullptr) continue;
        CCode* entry = Code_GetByIndex(Code_Create(static_cast<int32_t>(k), 0));
        double ourResult = 0;
        const double ours = bench::BestSeconds(kRepeats, [&] {
            RValue result = RValue_MakeUndefined();
            Code_Execute(&self, &self, entry, &result);
            ourResult = NumberOf(result);
            RValue_Release(&result);
        });
        double luaResult = 0;
        const double lua = bench::LuaBestRun(c.lua.c_str(), c.name, iterations / ScaleOf(c), kRepeats, &luaResult,
                                             [](lua_State* L) { return static_cast<double>(lua_tonumber(L, -1)); });
        if (lua < 0) return 1;
        const bool match = !c.sameResult || ourResult == luaResult;
        allMatch = allMatch && match;
        std::printf("%-40s %12.2f %12.2f %8.2f   %.0f %s %.0f\n", c.name, ours * 1e3, lua * 1e3, ours / lua, ourResult,
                    c.sameResult ? (match ? "=" : "!=") : "~", luaResult);
    }
    GameFile_Free();
    return allMatch ? 0 : 1;
}
