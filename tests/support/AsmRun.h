// Runs assembled bytecode as compiled game code runs: the text is assembled, and its first
// entry executed by the interpreter with no self or other instance.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AsmProgram.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"

// Answers the result of the first entry of text (the caller releases it), run on self when one
// is given. A text that does not assemble fails the test and runs nothing: the result is then
// undefined.
inline RValue RunAssembly(const std::string& text, CInstance* self = nullptr) {
    AsmProgram program(text);
    EXPECT_TRUE(program.ok()) << program.error();
    RValue result = RValue_MakeUndefined();
    if (program.ok()) Code_Execute(self, nullptr, program.CodeAt(0), &result);
    return result;
}
