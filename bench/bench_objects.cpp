// The object runtime against Lua 5.4 on the same loops: own-property read and write, a read
// through one prototype, a method call through callv and the creation of an object literal,
// beside Lua tables, __index and methods. Our side is a game file with the object runtime on,
// made by the builder and loaded by the runner's loader, whose code is shaped as the compiler
// emits it (properties through object values on the stack, operators called through the
// function table). Then, ours only: the collector's time per step as the live objects grow, and
// the cost of a new instance with and without the accessor pairs of its built-in variables.
// Prints both times, the ratio ours / Lua (aim: at most 1.5) and each side's result.
//   bench_objects [iterations [name filter]]
#include "BenchCode.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "BenchGame.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Runner_Globals.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"

namespace {

using namespace bench::code;

std::string SetProp(const std::string& obj, const std::string& name, const std::string& value) {
    return obj + value + "    pop.v.v object.$" + name + "\n";
}
// for (i = 0; i < n; i += 1) body
std::string For(const std::string& body) {
    return Int(0) + Store("i") + "top:\n" + Local("i") + Local("n") + "    set.v.v lt\n    bf done\n" + body + Local("i") +
           "    push.i 1\n    add.i.v\n" + Store("i") + "    b top\ndone:\n";
}

struct Case {
    const char* name;
    std::string setup;
    std::string body;
    const char* lua;
};

std::vector<Case> Cases() {
    const std::string literal = Call("@@NewObject@@", {Text("a"), Int(1), Text("b"), Int(2)});
    const std::string ctor = Call("@@script_ref@@", {Int(100000)});
    const std::string method = Call("@@script_ref@@", {Int(100001)});
    return {
        // The floor of every case: the loop alone, adding a constant.
        {"loop floor: sum += 1", "", AddToSum(Int(1)),
         R"(function run(n)
  local sum = 0
  for i = 0, n - 1 do sum = sum + 1 end
  return sum
end)"},
        {"own property read", literal + Store("o"), AddToSum(Prop(Local("o"), "a")),
         R"(function run(n)
  local o = {a = 1, b = 2}
  local sum = 0
  for i = 0, n - 1 do sum = sum + o.a end
  return sum
end)"},
        {"own property write", literal + Store("o"), SetProp(Local("o"), "a", Local("i")),
         R"(function run(n)
  local o = {a = 1, b = 2}
  for i = 0, n - 1 do o.a = i end
  return o.a
end)"},
        {"read through one prototype",
         ctor + Store("f") + SetProp(Local("f"), "prototype", literal) + Call("@@new@@", {Local("f")}) + Store("o"),
         AddToSum(Prop(Local("o"), "a")),
         R"(function run(n)
  local proto = {a = 1, b = 2}
  local o = setmetatable({}, {__index = proto})
  local sum = 0
  for i = 0, n - 1 do sum = sum + o.a end
  return sum
end)"},
        {"method call through callv",
         ctor + Store("f") + SetProp(Prop(Local("f"), "prototype"), "m", method) + Call("@@new@@", {Local("f")}) + Store("o"),
         AddToSum(Local("o") + Prop(Local("o"), "m") + "    callv.v 0\n"),
         R"(local C = {}
C.__index = C
function C.m(self) return 1 end
function run(n)
  local o = setmetatable({}, C)
  local sum = 0
  for i = 0, n - 1 do sum = sum + o:m() end
  return sum
end)"},
        {"object literal creation", "", literal + Store("o"),
         R"(function run(n)
  local o
  for i = 0, n - 1 do o = {a = 1, b = 2} end
  return n
end)"},
    };
}

double NumberOf(const RValue& v) {
    switch (v.kind & VALUE_KIND_MASK) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    case VALUE_REAL: return v.val;
    default: return -1;
    }
}

// The collector's time for one step with `count` live objects held by a global array.
double CollectorSeconds(int32_t count) {
    QVObjectBase* holder = JS_CreateArray(count);
    QVObjectBase* storage = JS_ElementStorage(holder);
    for (int32_t i = 0; i < count; ++i) {
        QVObjectBase* o = JS_NewObject();
        RValue v = RValue_MakeReal(i);
        JS_SetNamed(o, "v", &v, PROP_ENUMERABLE | PROP_WRITABLE | PROP_CONFIGURABLE);
        storage->m_slots[i] = JS_ObjectValue(o);
    }
    GlobalObject->AddObject("bench_holder", holder, 0);
    GC_Collect();  // the garbage of the timed loops goes first
    const double best = bench::BestSeconds(5, [] { GC_Collect(); });
    GlobalObject->AddNull("bench_holder", 0);
    GC_Collect();
    return best;
}

// Microseconds per new instance (made and deleted).
double InstanceMicros(int32_t count) {
    std::vector<CInstance*> made(static_cast<size_t>(count));
    const double seconds = bench::BestSeconds(3, [&] {
        for (int32_t i = 0; i < count; ++i) made[i] = new CInstance(0, 0, 100000 + i, 0, false);
        for (CInstance* c : made) {
            ObjectTable_Remove(c->m_tableIndex);
            c->m_tableIndex = -1;
            delete c;
        }
    });
    return seconds * 1e6 / count;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t iterations = argc > 1 ? std::max<int64_t>(std::atoll(argv[1]), 1000) : 2000000;
    const char* filter = argc > 2 ? argv[2] : nullptr;
    const int kRepeats = 5;
    bench::QuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;

    const std::vector<Case> cases = Cases();
    std::string code = ".code ctor_code\n    exit.i\n.code method_code\n" + Int(1) + "    ret.v\n";
    for (size_t k = 0; k < cases.size(); ++k)
        code += ".code case" + std::to_string(k) + "\n" + Int(0) + Store("sum") + Int(iterations) + Store("n") +
                cases[k].setup + For(cases[k].body) + Local("sum") + "    ret.v\n";
    std::string desc = "format 16\nname \"BenchObjects\"\nflags 0x8000\n"
                       "variable instance prototype\nvariable instance storage_\nvariable instance a\nvariable instance b\n"
                       "variable instance m\nvariable local arguments\n";
    for (const char* l : {"i", "n", "sum", "o", "f"}) desc += std::string("variable local ") + l + "\n";
    desc += "script ctor ctor_code\nscript method method_code\ncode\n" + code + "end\n";
    if (!bench::LoadGame(desc) || !Script_Prepare()) return 1;
    QVObjectBase* global = GlobalObject;

    std::printf("%-32s %12s %12s %8s   %s\n", "benchmark", "ours (ms)", "Lua (ms)", "ratio", "results");
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        if (filter != nullptr && std::strstr(c.name, filter) == nullptr) continue;
        CCode* entry = Code_GetByIndex(Code_Create(static_cast<int32_t>(k + 2), 0));
        double ourResult = 0;
        const double ours = bench::BestSeconds(kRepeats, [&] {
            RValue result = RValue_MakeUndefined();
            Code_Execute(reinterpret_cast<CInstance*>(global), reinterpret_cast<CInstance*>(global), entry, &result);
            ourResult = NumberOf(result);
            RValue_Release(&result);
            GC_Collect();  // one step's garbage
        });
        double luaResult = 0;
        const double lua = bench::LuaBestRun(c.lua, c.name, iterations, kRepeats, &luaResult,
                                             [](lua_State* L) { return static_cast<double>(lua_tonumber(L, -1)); });
        if (lua < 0) return 1;
        std::printf("%-32s %12.2f %12.2f %8.2f   %.0f ~ %.0f\n", c.name, ours * 1e3, lua * 1e3, ours / lua, ourResult,
                    luaResult);
    }
    if (filter == nullptr || std::strstr("collector", filter) != nullptr) {
        for (int32_t count : {10000, 100000, 400000})
            std::printf("collector, one step with %7d live objects: %8.2f ms\n", count, CollectorSeconds(count) * 1e3);
        std::printf("new instance with accessor pairs:    %6.2f us\n", InstanceMicros(20000));
        g_VMObjectRuntime = false;
        std::printf("new instance without the runtime:    %6.2f us\n", InstanceMicros(20000));
        g_VMObjectRuntime = true;
    }
    GameFile_Free();
    return 0;
}
