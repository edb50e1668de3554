// korvane-asm: assembles a text file of bytecode (see tools/lib/Assembler.h for the text form)
// and prints the listing of each code entry, or writes the game-data image with -o FILE.
#include "AsmProgram.h"
#include "Assembler.h"
#include "vm/VM_Disasm.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
class StdoutConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
};
}  // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) output = argv[++i];
        else input = argv[i];
    }
    if (input == nullptr) {
        std::fprintf(stderr, "usage: korvane-asm FILE.asm [-o IMAGE]\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvane-asm: cannot open %s\n", input);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Names of built-ins are resolved only when this program registers them; numeric ids
    // always work.
    AsmProgram program(text.str(), [](const std::string&, int32_t&) { return false; });
    if (!program.ok()) {
        std::fprintf(stderr, "korvane-asm: %s: %s\n", input, program.error().c_str());
        return 1;
    }
    if (output != nullptr) {
        std::ofstream out(output, std::ios::binary);
        const auto& data = program.output().data;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) {
            std::fprintf(stderr, "korvane-asm: cannot write %s\n", output);
            return 1;
        }
        return 0;
    }
    StdoutConsole console;
    for (size_t i = 0; i < program.CodeCount(); ++i) {
        CCode* c = program.CodeAt(i);
        std::printf("%s:\n", c->name ? c->name : "");
        VM_DumpCode(c->name, c->code, &console);
    }
    return 0;
}
