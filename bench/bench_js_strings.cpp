// String members of the object runtime against Lua 5.4 on the same work: split of a long text,
// and walks with indexOf, charAt and charCodeAt over every position. Our side is a game file with
// the object runtime on, made by the builder and loaded by the runner's loader, whose code calls
// the members on a string primitive through callv as the compiler emits it (the text made by
// string_repeat through the function table). Each case runs at three sizes to show how its cost
// grows; prints both times, the ratio ours / Lua (aim: at most 1.5) and each side's result.
//   bench_js_strings [name filter]
#include "BenchCode.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"

namespace {

using namespace bench::code;

// s.member(args) through callv.
std::string Member(const std::string& self, const std::string& member, std::initializer_list<std::string> args) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += *--it;
    return out + self + Prop(self, member) + "    callv.v " + std::to_string(args.size()) + "\n";
}
// for (i = 0; i < n; i += 1) body
std::string For(const std::string& body) {
    return Int(0) + Store("i") + "top:\n" + Local("i") + Local("n") + "    set.v.v lt\n    bf done\n" + body + Local("i") +
           "    push.i 1\n    add.i.v\n" + Store("i") + "    b top\ndone:\n";
}

struct Case {
    const char* name;
    std::string body;  // runs with s (the text of n units) and n set
    bool loop;         // the body runs once per position
    const char* lua;
};

std::vector<Case> Cases() {
    return {
        {"split on a separator", AddToSum(Prop(Member(Local("s"), "split", {Text(",")}), "length")), false,
         R"(function run(n)
  local s = string.rep("ab,", n // 3)
  local parts = {}
  for piece in string.gmatch(s .. ",", "([^,]*),") do parts[#parts + 1] = piece end
  return #parts
end)"},
        {"indexOf walk", AddToSum(Member(Local("s"), "indexOf", {Text(","), Local("i")})), true,
         R"(function run(n)
  local s = string.rep("ab,", n // 3)
  local sum = 0
  for i = 0, n - 1 do sum = sum + (string.find(s, ",", i + 1, true) - 1) end
  return sum
end)"},
        {"charAt walk", AddToSum(Call("string_length", {Member(Local("s"), "charAt", {Local("i")})})), true,
         R"(function run(n)
  local s = string.rep("ab,", n // 3)
  local sum = 0
  for i = 0, n - 1 do sum = sum + #string.sub(s, i + 1, i + 1) end
  return sum
end)"},
        {"charCodeAt walk", AddToSum(Member(Local("s"), "charCodeAt", {Local("i")})), true,
         R"(function run(n)
  local s = string.rep("ab,", n // 3)
  local sum = 0
  for i = 0, n - 1 do sum = sum + (string.byte(s, i + 1) or 0) end
  return sum
end)"},
    };
}

double NumberOf(const RValue& v) {
    switch (RValue_Kind(&v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val;
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : nullptr;
    const int kRepeats = 5;
    const int64_t kSizes[] = {3000, 30000, 300000};
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;

    const std::vector<Case> cases = Cases();
    std::string code;
    int entries = 0;
    for (int64_t n : kSizes)
        for (const Case& c : cases) {
            const std::string setup = Int(0) + Store("sum") + Int(n) + Store("n") +
                                      Call("string_repeat", {Text("ab,"), Int(n / 3)}) + Store("s");
            code += ".code case" + std::to_string(entries++) + "\n" + setup + (c.loop ? For(c.body) : c.body) +
                    Local("sum") + "    ret.v\n";
        }
    std::string desc = "format 16\nname \"BenchJsStrings\"\nflags 0x8000\n"
                       "variable instance prototype\nvariable instance storage_\nvariable instance split\n"
                       "variable instance indexOf\nvariable instance charAt\nvariable instance charCodeAt\n"
                       "variable instance length\nvariable local arguments\n";
    for (const char* l : {"i", "n", "sum", "s"}) desc += std::string("variable local ") + l + "\n";
    desc += "code\n" + code + "end\n";
    if (!bench::LoadGame(desc) || !Script_Prepare()) return 1;
    QVObjectBase* global = GlobalObject;

    std::printf("%-24s %8s %12s %12s %8s   %s\n", "benchmark", "size", "ours (ms)", "Lua (ms)", "ratio", "results");
    int entry = 0;
    for (int64_t n : kSizes)
        for (const Case& c : cases) {
            const int k = entry++;
            if (filter != nullptr && std::strstr(c.name, filter) == nullptr) continue;
            CCode* code_ = Code_GetByIndex(Code_Create(k, 0));
            double ourResult = 0;
            const double ours = bench::BestSeconds(kRepeats, [&] {
                RValue result = RValue_MakeUndefined();
                Code_Execute(reinterpret_cast<CInstance*>(global), reinterpret_cast<CInstance*>(global), code_, &result);
                ourResult = NumberOf(result);
                RValue_Release(&result);
                GC_Collect();
            });
            double luaResult = 0;
            const double lua = bench::LuaBestRun(c.lua, c.name, n, kRepeats, &luaResult,
                                                 [](lua_State* L) { return static_cast<double>(lua_tonumber(L, -1)); });
            if (lua < 0) return 1;
            std::printf("%-24s %8lld %12.2f %12.2f %8.2f   %.0f ~ %.0f\n", c.name, static_cast<long long>(n), ours * 1e3,
                        lua * 1e3, ours / lua, ourResult, luaResult);
        }
    GameFile_Free();
    return 0;
}
