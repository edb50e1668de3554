// Writers of game code shared by the tests of what the start of each step sets: values read to
// fixed places, variables of self or of another instance, and with-blocks over an object.
#pragma once

#include <string>

#include "support/GameCode.h"

namespace e2e {

// A real to 9 places, so that single-precision sums print the same everywhere.
inline std::string Fixed(const std::string& v) { return Call("string_format", {v, Num(0), Num(9)}); }

// A variable of self (target empty) or of the instance that `target` pushes.
inline std::string Field(const std::string& target, const std::string& var) {
    return target.empty() ? Var("self.$" + var) : target + "    push.v stack.$" + var + "\n";
}
inline std::string ObjectTarget(int object) { return "    push.i.e " + std::to_string(object) + "\n"; }

// Runs body as each instance of the object (labels unique within the entry).
inline std::string WithObject(int object, const std::string& body, const std::string& label) {
    return "    push.i " + std::to_string(object) + "\n    pushenv " + label + "_end\n" + label + "_body:\n" + body +
           "    popenv " + label + "_body\n" + label + "_end:\n";
}

// The graphics of the step-start games: spr_four (four 16x16 frames) and spr_one (one).
inline std::string StepStartSprites() {
    return "graphics\npage sheet 64 16\nrect sheet 0 0 64 16 0xFFFF0000\n"
           "entry f0 sheet 0 0 16 16\nentry f1 sheet 16 0 16 16\nentry f2 sheet 32 0 16 16\n"
           "entry f3 sheet 48 0 16 16\nsprite spr_four 16 16 frames=f0,f1,f2,f3\nsprite spr_one 16 16 frames=f0\nend\n";
}

}  // namespace e2e
