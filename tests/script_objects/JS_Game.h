// Writers of code shaped as the compiler emits it for games with the object runtime: property
// reads and writes through object values on the stack, object and array literals, new, method
// calls through callv and try statements, and a game description that switches the runtime on
// and runs its code as the first room's creation code.
#pragma once

#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace js_game {

using e2e::Num;
using e2e::Text;

// obj.name (instance type -9: the object value lies under the variable).
inline std::string Prop(const std::string& obj, const std::string& name) { return obj + "    push.v object.$" + name + "\n"; }
// obj.name = value.
inline std::string SetProp(const std::string& obj, const std::string& name, const std::string& value) {
    return obj + value + "    pop.v.v object.$" + name + "\n";
}
// obj[key] (instance type -10: the object, then the key).
inline std::string Item(const std::string& obj, const std::string& key) { return obj + key + "    push.v objectkey.$k\n"; }
inline std::string SetItem(const std::string& obj, const std::string& key, const std::string& value) {
    return obj + key + value + "    pop.v.v objectkey.$k\n";
}
// delete obj.name / delete obj[key]: a bool, made a value.
inline std::string DeleteProp(const std::string& obj, const std::string& name) {
    return obj + "    pop.v.del object.$" + name + "\n    conv.b.v\n";
}
inline std::string DeleteItem(const std::string& obj, const std::string& key) {
    return obj + key + "    pop.v.del objectkey.$k\n    conv.b.v\n";
}
// A built-in or operator call with its arguments in source order (pushed last first).
inline std::string Op(const std::string& name, const std::vector<std::string>& args = {}) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
inline std::string Undefined() { return Op("@@delete@@", {Num(0)}); }
// The function object of script number i of the description (0-based).
inline std::string ScriptRef(int i) { return Op("@@script_ref@@", {Num(100000 + i)}); }
// {name: value, ...}
inline std::string Literal(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<std::string> args;
    for (const auto& m : members) {
        args.push_back(Text(m.first));
        args.push_back(m.second);
    }
    return Op("@@NewObject@@", args);
}
// A getter / setter pair for a literal member.
inline std::string Accessor(const std::string& getter, const std::string& setter) {
    return Op("@@NewProperty@@", {setter, getter});
}
inline std::string New(const std::string& f, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{f};
    all.insert(all.end(), args.begin(), args.end());
    return Op("@@new@@", all);
}
// this.method(args): the arguments, then this, then the function value; callv.
inline std::string CallV(const std::string& self, const std::string& fn, const std::vector<std::string>& args = {}) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + self + fn + "    callv.v " + std::to_string(args.size()) + "\n";
}
inline std::string This() { return Op("@@This@@"); }
inline std::string Show(const std::string& value) { return Op("show_debug_message", {value}) + "    popz.v\n"; }
inline std::string Say(const std::string& text) { return Show(Text(text)); }
inline std::string Drop(const std::string& value) { return value + "    popz.v\n"; }
inline std::string Local(const std::string& name) { return "    push.v local.$" + name + "\n"; }
inline std::string SetLocal(const std::string& name, const std::string& value) {
    return value + "    pop.v.v local.$" + name + "\n";
}

// for (name in obj) body: the body sees the name in local.$name.
inline std::string ForIn(const std::string& obj, const std::string& name, const std::string& body, const std::string& tag) {
    // An iterator over null or undefined is undefined: the loop runs no round.
    return Op("@@ForInIterator@@", {obj}) + "    pop.v.v local.$it_" + tag + "\n" + Local("it_" + tag) + Undefined() +
           "    set.v.v js_seq\n    bt " + tag + "_done\n" + tag + "_next:\n" +
           Op("@@ForInIteratorGetNext@@", {Local("it_" + tag)}) + "    pop.v.v local.$" + name + "\n" +
           Local(name) + Undefined() + "    set.v.v js_seq\n    bt " + tag + "_done\n" + body + "    b " + tag +
           "_next\n" + tag + "_done:\n" + Drop(Op("@@ForInIteratorDelete@@", {Local("it_" + tag)}));
}

// try { body } catch (e) { handler } finally { fin }, as nested handlers: the outer one runs
// the finally block, the inner one the catch block. A catch block sees the thrown value in
// local.$e. Labels are made unique by tag.
inline std::string Try(const std::string& tag, const std::string& body, const std::string& handler,
                       const std::string& fin) {
    const std::string fl = tag + "_fin", cl = tag + "_catch", after = tag + "_after", fb = tag + "_finbody";
    std::string out;
    out += Drop(Op("@@try_hook@@", {Num(-1), "    push.i @" + fl + "\n    conv.i.v\n"}));
    out += Drop(Op("@@try_hook@@", {"    push.i @" + cl + "\n    conv.i.v\n", Num(-1)}));
    out += body;
    out += Drop(Op("@@try_unhook@@"));
    out += "    b " + after + "\n";
    out += cl + ":\n" + Drop(Op("@@try_unhook@@")) + "    pop.v.v local.$e\n" + handler + Drop(Op("@@finish_catch@@"));
    out += after + ":\n" + Drop(Op("@@try_unhook@@")) + Undefined() + "    b " + fb + "\n";
    out += fl + ":\n" + Drop(Op("@@try_unhook@@"));
    out += fb + ":\n    popz.v\n" + fin + Drop(Op("@@finish_finally@@"));
    return out;
}

// A game with the object runtime on whose first room runs `main` as its creation code.
// Property names are instance variables: "prototype" and a spare take slots 0 and 1, as the
// compiler reserves them.
inline std::string Game(const std::string& main, const std::string& scripts = "", const std::string& code = "",
                        const std::vector<std::string>& props = {}, const std::vector<std::string>& locals = {},
                        bool runtime = true) {
    std::string d = "format 16\nname \"JsGame\"\n";
    if (runtime) d += "flags 0x8000\n";
    d += "variable instance prototype\nvariable instance storage_\n";
    for (const char* p : {"a", "b", "c", "g", "k", "m", "s", "zz", "message", "length"}) d += std::string("variable instance ") + p + "\n";
    for (const std::string& p : props) d += "variable instance " + p + "\n";
    d += "variable local arguments\n";
    for (const char* l : {"o", "p", "f", "e", "n", "r", "it_a", "it_b", "it_c"}) d += std::string("variable local ") + l + "\n";
    for (const std::string& l : locals) d += "variable local " + l + "\n";
    d += scripts + "\ncode\n" + code + ".code main\n" + main + "    exit.i\nend\n\nrooms\nroom r0 creation=main\nend\nroom_order r0\n";
    return d;
}

inline runner_test::GameRun RunGame(const std::string& description) { return e2e::RunHeadless(description); }

}  // namespace js_game
