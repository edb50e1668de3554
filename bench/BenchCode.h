// Pieces of assembler text that the script benchmarks put together, in the shapes a compiler
// emits for locals, constants and calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace bench::code {

inline std::string Int(int64_t n) { return "    push.i " + std::to_string(n) + "\n    conv.i.v\n"; }
inline std::string Local(const std::string& v) { return "    push.l.v local.$" + v + "\n"; }
inline std::string Store(const std::string& v) { return "    pop.v.v local.$" + v + "\n"; }
inline std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
// A built-in call with its arguments in source order.
inline std::string Call(const std::string& name, std::initializer_list<std::string> args) {
    std::string out;
    for (auto it = args.end(); it != args.begin();) out += *--it;
    return out + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
// A member read of the object value the text `obj` pushes.
inline std::string Prop(const std::string& obj, const std::string& name) {
    return obj + "    push.v object.$" + name + "\n";
}
// sum += value
inline std::string AddToSum(const std::string& value) {
    return Local("sum") + value + "    add.v.v\n" + Store("sum");
}

// fib(@N) through a script calling itself, as a compiler emits it (the script's argument read
// through self's argument slot, the calls by script id).
inline constexpr const char* kFibProgram = R"(
.code run
    push.i @N
    conv.i.v
    call.i 100000 1
    ret.v
.code fib
    push.v self.#@A0
    push.i 2
    set.i.v lt
    bf more
    push.v self.#@A0
    ret.v
more:
    push.v self.#@A0
    push.i 1
    sub.i.v
    call.i 100000 1
    push.v self.#@A0
    push.i 2
    sub.i.v
    call.i 100000 1
    add.v.v
    ret.v
)";

}  // namespace bench::code
