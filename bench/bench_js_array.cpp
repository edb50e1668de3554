// Arrays of the object runtime against Lua 5.4 tables on the same work, and the start-up of the
// standard objects. Our side is a game with the object runtime on, built by the builder and
// loaded by the runner's loader (which registers every built-in family); its code entries use
// Arrays as compiled games do (literals, method calls through callv, indexed reads). Lua runs
// the same loops on a table. Each case runs at two sizes, to show how the cost grows; printed:
// both times, the ratio ours / Lua (aim: at most 1.5) and each side's result.
//   bench_js_array [largest size [name filter]]
#include "BenchCode.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "foundation/Console.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Runner_Globals.h"
#include "script_objects/JS_Runtime.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

using namespace bench::code;

std::string For(const std::string& v, const std::string& limit, const std::string& body, const std::string& label) {
    return Int(0) + Store(v) + label + ":\n" + Local(v) + limit + "    set.v.v lt\n    bf " + label + "_end\n" + body +
           Local(v) + "    push.i 1\n    add.i.v\n" + Store(v) + "    b " + label + "\n" + label + "_end:\n";
}
// obj.name(args) through callv, the arguments in source order.
std::string Method(const std::string& obj, const std::string& name, const std::vector<std::string>& args) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + obj + obj + "    push.v object.$" + name + "\n    callv.v " + std::to_string(args.size()) + "\n";
}
std::string Item(const std::string& obj, const std::string& key) { return obj + key + "    push.v objectkey.$k\n"; }
// The input Array: element i is (i * 7919) mod 100003, as the Lua side makes it.
std::string MakeInput() {
    return "    call.i @@NewArray@@ 0\n" + Store("a") +
           For("i", Local("n"),
               Method(Local("a"), "push", {Local("i") + Int(7919) + "    mul.v.v\n" + Int(100003) + "    mod.v.v\n"}) +
                   "    popz.v\n",
               "mk");
}

const char kLuaInput[] = R"(
local function input(n)
  local t = {}
  for i = 0, n - 1 do table.insert(t, (i * 7919) % 100003) end
  return t
end
)";

struct Case {
    const char* name;
    std::string code;  // local $n holds the size; answers local $sum
    std::string lua;   // run(n)
};

// The work on the input Array, which a make entry has put in global.$arr beforehand (Lua: the
// table `arr`, made by the first run of each size, which the best of the runs leaves out).
const std::string kArr = "    push.v global.$arr\n";
const char kLuaArr[] = "function with_arr(n) if arr == nil or #arr ~= n then arr = input(n) end return arr end\n";

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"push n numbers", MakeInput() + Prop(Local("a"), "length") + Store("sum"),
                     std::string(kLuaInput) + "function run(n) return #input(n) end"});
    cases.push_back({"index n numbers",
                     kArr + Store("a") +
                         For("j", Local("n"), Local("sum") + Item(Local("a"), Local("j")) + "    add.v.v\n" + Store("sum"), "ix"),
                     std::string(kLuaInput) + kLuaArr +
                         "function run(n) local t = with_arr(n) local s = 0 for j = 1, n do s = s + t[j] end return s end"});
    // An element that goes on into an operation other than the sum (sum = sum + a[j] * 3).
    cases.push_back(
        {"scale n numbers",
         kArr + Store("a") +
             For("j", Local("n"),
                 Local("sum") + Item(Local("a"), Local("j")) + Int(3) + "    mul.v.v\n    add.v.v\n" + Store("sum"),
                 "sc"),
         std::string(kLuaInput) + kLuaArr +
             "function run(n) local t = with_arr(n) local s = 0 for j = 1, n do s = s + t[j] * 3 end return s end"});
    cases.push_back({"join n numbers", Prop(Method(kArr, "join", {Text(",")}), "length") + Store("sum"),
                     std::string(kLuaInput) + kLuaArr + "function run(n) return #table.concat(with_arr(n), \",\") end"});
    // The default order compares texts: Lua sorts a copy with the same comparison.
    cases.push_back({"sort a copy of n numbers",
                     Method(kArr, "slice", {Int(0)}) + Store("a") + Method(Local("a"), "sort", {}) + "    popz.v\n" +
                         Item(Local("a"), Int(0)) + Store("sum"),
                     std::string(kLuaInput) + kLuaArr +
                         "function run(n) local t = table.move(with_arr(n), 1, n, 1, {}) "
                         "table.sort(t, function(x, y) return tostring(x) < tostring(y) end) return t[1] end"});
    return cases;
}

double NumberOf(const RValue& v) {
    switch (v.kind & VALUE_KIND_MASK) {
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        case VALUE_REAL: return v.val;
        default: return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t largest = argc > 1 ? std::max<int64_t>(std::atoll(argv[1]), 1000) : 100000;
    const char* filter = argc > 2 ? argv[2] : nullptr;
    const int kRepeats = 3;
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;

    const std::vector<Case> cases = Cases();
    const int64_t sizes[2] = {largest / 10, largest};
    std::string code;
    for (int s = 0; s < 2; ++s)
        code += ".code make" + std::to_string(s) + " locals=8\n" + Int(sizes[s]) + Store("n") + MakeInput() + Local("a") +
                "    pop.v.v global.$arr\n" + Int(0) + "    ret.v\n";
    for (size_t k = 0; k < cases.size(); ++k)
        for (int s = 0; s < 2; ++s)
            code += ".code case" + std::to_string(k * 2 + s) + " locals=8\n" + Int(sizes[s]) + Store("n") + Int(0) +
                    Store("sum") + cases[k].code + Local("sum") + "    ret.v\n";
    std::string desc = "format 16\nname \"BenchJsArray\"\nflags 0x8000\nvariable instance prototype\nvariable instance storage_\n"
                       "variable global arr\n";
    for (const char* p : {"push", "join", "sort", "slice", "length", "k"}) desc += std::string("variable instance ") + p + "\n";
    const char* locals[] = {"arguments", "i", "j", "n", "sum", "a"};
    for (int k = 0; k < 6; ++k) desc += std::string("variable local ") + locals[k] + " slot=" + std::to_string(k) + "\n";
    desc += "code\n" + code + "end\n";
    if (!bench::LoadGame(desc)) return 1;
    CInstance self(0, 0, 1, 0, false);

    std::printf("%-40s %8s %12s %12s %8s   %s\n", "benchmark", "size", "ours (ms)", "Lua (ms)", "ratio", "results");
    bool allMatch = true;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        if (filter != nullptr && std::strstr(c.name, filter) == nullptr) continue;
        for (int s = 0; s < 2; ++s) {
            RValue made = RValue_MakeUndefined();
            Code_Execute(&self, &self, Code_GetByIndex(Code_Create(s, 0)), &made);
            CCode* entry = Code_GetByIndex(Code_Create(static_cast<int32_t>(2 + k * 2 + s), 0));
            double ourResult = 0;
            const double ours = bench::BestSeconds(kRepeats, [&] {
                RValue result = RValue_MakeUndefined();
                Code_Execute(&self, &self, entry, &result);
                ourResult = NumberOf(result);
                RValue_Release(&result);
            });
            double luaResult = 0;
            const double lua = bench::LuaBestRun(c.lua.c_str(), c.name, sizes[s], kRepeats, &luaResult,
                                                 [](lua_State* L) { return lua_tonumber(L, -1); });
            if (lua < 0) return 1;
            allMatch = allMatch && ourResult == luaResult;
            std::printf("%-40s %8lld %12.2f %12.2f %8.2f   %.0f %s %.0f\n", c.name, static_cast<long long>(sizes[s]),
                        ours * 1e3, lua * 1e3, ours / lua, ourResult, ourResult == luaResult ? "==" : "!=", luaResult);
        }
    }
    // The start-up of the standard objects with every family of built-ins registered.
    const double init = bench::BestSeconds(10, [] { JS_StartRuntime(); });
    std::printf("JS_InitPrototypes with %d built-in functions: %.3f ms\n", static_cast<int>(g_BuiltinFunctions.count),
                init * 1e3);
    GameFile_Free();
    return allMatch ? 0 : 1;
}
