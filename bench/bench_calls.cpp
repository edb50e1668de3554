// Script calls, variables and with-blocks against Lua 5.4 on the same algorithms: a recursive
// script call (fib), reads and writes of an instance variable and of a global variable, and a
// with-block over many instances. Each program is assembled bytecode run as compiled game code
// is; the Lua side uses function calls and table fields. Prints both times and the ratio
// ours / Lua.
//   bench_calls [iterations [name filter]]
#include "AsmProgram.h"
#include "foundation/Console.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "vm/QVObjectBase.h"
#include "runner/Room.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Variable.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_State.h"

#include "BenchCode.h"
#include "BenchCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kInstances = 1000;

struct Case {
    const char* name;
    const char* assembly;  // "@N" the iteration count, "@A0" the id of argument0
    const char* lua;       // defines function run(n)
    int64_t scale;         // the program runs iterations / scale times its unit of work
};

const Case kCases[] = {
    {"recursive script call (fib)", bench::code::kFibProgram,
     R"(local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function run(n) return fib(n) end)",
     0},
    {"instance variable read/write", R"(
.code run locals=1
    push.i.e 0
    conv.i.v
    pop.v.v self.0
    push.i.e 0
    conv.i.v
    pop.v.v local.0
loop:
    push.l.v local.0
    push.i @N
    set.i.v lt
    bf done
    push.v self.0
    push.i.e 1
    add.i.v
    pop.v.v self.0
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
    b loop
done:
    push.v self.0
    ret.v
)",
     R"(local self = {hp = 0}
function run(n)
  self.hp = 0
  local i = 0
  while i < n do
    self.hp = self.hp + 1
    i = i + 1
  end
  return self.hp
end)",
     1},
    {"global variable read/write", R"(
.code run locals=1
    push.i.e 0
    conv.i.v
    pop.v.v global.0
    push.i.e 0
    conv.i.v
    pop.v.v local.0
loop:
    push.l.v local.0
    push.i @N
    set.i.v lt
    bf done
    push.v global.0
    push.i.e 1
    add.i.v
    pop.v.v global.0
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
    b loop
done:
    push.v global.0
    ret.v
)",
     R"(local global = {score = 0}
function run(n)
  global.score = 0
  local i = 0
  while i < n do
    global.score = global.score + 1
    i = i + 1
  end
  return global.score
end)",
     1},
    {"with-block over instances", R"(
.code run locals=1
    push.i.e 0
    conv.i.v
    pop.v.v local.0
loop:
    push.l.v local.0
    push.i @N
    set.i.v lt
    bf done
    push.i.e 0
    pushenv next
body:
    push.v self.0
    push.i.e 1
    add.i.v
    pop.v.v self.0
    popenv body
next:
    push.l.v local.0
    push.i.e 1
    add.i.v
    pop.v.v local.0
    b loop
done:
    push.i.e 0
    push.v stack.0
    ret.v
)",
     R"(local objects = {}
for k = 1, 1000 do objects[k] = {hp = 0} end
function run(n)
  for k = 1, #objects do objects[k].hp = 0 end
  local i = 0
  while i < n do
    for k = 1, #objects do
      local o = objects[k]
      o.hp = o.hp + 1
    end
    i = i + 1
  end
  return objects[1].hp
end)",
     kInstances},
};

AsmProgram* s_program = nullptr;
CCode* ScriptCode(int32_t index, const char** name) {
    CCode* c = s_program ? s_program->CodeAt(static_cast<size_t>(index) + 1) : nullptr;
    if (c && name) *name = c->name;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t iterations = argc > 1 ? std::atoll(argv[1]) : 10000000;
    if (iterations < kInstances) iterations = kInstances;
    const char* filter = argc > 2 ? argv[2] : nullptr;
    const int kRepeats = 5;

    // The world: the built-in variables, two global and two instance slots, a room with the
    // instances of object 0, and self outside the room.
    BuiltinVariable_Init();
    Variable_InitGlobalFlags();
    Variable_InitNameTables(2, 2, 0);
    Variable_CreateGlobalObject(2);
    Object_Add();
    CRoom* room = Room_New();
    Run_Room = room;
    g_LastInstanceId = 100000;
    for (int i = 0; i < kInstances; ++i) room->CreateInstance(float(i), 0.0f, 0);
    CInstance self(0, 0, 1, 0, false);
    g_VMHooks.scriptCode = ScriptCode;

    std::printf("%-32s %12s %12s %8s   %s\n", "benchmark", "ours (ms)", "Lua (ms)", "ratio", "results");
    bool allMatch = true;
    for (const Case& c : kCases) {
        if (filter && !std::strstr(c.name, filter)) continue;
        // fib's argument grows with the logarithm of the iterations (fib(n) makes ~1.6^n calls).
        int64_t n = c.scale > 0 ? iterations / c.scale : 25 + (iterations >= 100000000 ? 5 : iterations >= 10000000 ? 2 : 0);
        std::string text = bench::ReplaceAll(bench::ReplaceAll(c.assembly, "@N", std::to_string(n)), "@A0",
                                   std::to_string(BuiltinVariable_Find("argument0")));
        AsmProgram program(text);
        if (!program.ok()) {
            std::fprintf(stderr, "%s: %s\n", c.name, program.error().c_str());
            return 1;
        }
        s_program = &program;
        double ours = 1e30;
        double ourResult = 0;
        for (int r = 0; r < kRepeats; ++r) {
            for (CInstance* i = room->active.head; i != nullptr; i = i->next) RValue_SetReal(&i->m_slots[0], 0.0);
            RValue result = RValue_MakeUndefined();
            ours = std::min(ours, bench::TimeSeconds([&] { Code_Execute(&self, &self, program.CodeAt(0), &result); }));
            ourResult = RValue_IsReal(&result) ? result.val : -1;
            RValue_Release(&result);
        }
        s_program = nullptr;

        double luaResult = 0;
        const double lua = bench::LuaBestRun(c.lua, c.name, n, kRepeats, &luaResult,
                                             [](lua_State* L) { return static_cast<double>(lua_tonumber(L, -1)); });
        if (lua < 0) return 1;
        const bool match = ourResult == luaResult;
        allMatch = allMatch && match;
        std::printf("%-32s %12.2f %12.2f %8.2f   %.0f%s%.0f\n", c.name, ours * 1e3, lua * 1e3, ours / lua, ourResult,
                    match ? " = " : " != ", luaResult);
    }
    Run_Room = nullptr;
    Room_Delete(room);
    Instance_HashClear();
    Object_FreeAll();
    Variable_FreeGlobalObject();
    VM_FreeWithList();
    QVObjectBase_PurgePool();
    return allMatch ? 0 : 1;
}
