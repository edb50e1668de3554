// korvane-asm: assembles a text file of bytecode (docs/game-description.md, "The assembler
// text") and prints the instructions of each code entry, a listing with offsets (-list), or
// writes the game-data image (-o FILE). Built-in functions and constants are named as the
// runner registers them.
#include "Assembler.h"
#include "GameDesc.h"
#include "Tool_Input.h"
#include "vm/VM_Disasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {
const char* const kUsage =
    "usage: korvane-asm FILE.asm [-list] [-o IMAGE]\n"
    "       korvane-asm -help    this text and the reference of the assembler text\n"
    "       korvane-asm -version the version\n"
    "Without options it prints each code entry's instructions; -list prints each instruction's byte\n"
    "offset in its entry (the offset run-time messages give), its first word, its line and its source;\n"
    "-o writes the game-data image. Exit code: 0 assembled, 1 a mistake or a file error, 2 usage.\n";

// The disassembler writes through a tagIConsole, so this one passes its formatted text on to
// stdout and answers true to Check whatever the arguments.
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
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n%s", kUsage, GameDesc_Reference());
            return 0;
        } else if (std::strcmp(argv[i], "-version") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("korvane-asm %s\n", KORVANE_VERSION);
            return 0;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "-list") == 0) {
            list = true;
        } else if (input == nullptr && argv[i][0] != '-') {
            // The first argument without a leading dash is the input; a second one finds input
            // already set and is refused as unexpected.
            input = argv[i];
        } else {
            std::fprintf(stderr, "korvane-asm: unexpected %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (input == nullptr) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    std::string text, error;
    if (!Tool_ReadText(input, text, error)) {
        std::fprintf(stderr, "korvane-asm: cannot read %s: %s\n", input, error.c_str());
        return 1;
    }
    AsmOutput out;
    // The engine's names come with their argument counts, so a call that passes a wrong count is
    // reported here as a mistake in the text.
    if (!Asm_Assemble(text, out, error, Asm_EngineNames())) {
        std::fprintf(stderr, "korvane-asm: %s: %s\n", input, error.c_str());
        return 1;
    }
    if (output != nullptr) {
        std::ofstream file(output, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.data.data()), static_cast<std::streamsize>(out.data.size()));
        // A failed open leaves the stream in a failed state and the write then does nothing, so
        // this test also catches a file that could not be opened.
        if (!file) {
            std::fprintf(stderr, "korvane-asm: cannot write %s\n", output);
            return 1;
        }
    }
    if (list) std::printf("%s", Asm_Listing(out, text).c_str());
    // With both options the image is written first and the listing follows; either one replaces
    // the plain instruction dump below.
    if (output != nullptr || list) return 0;
    // The instructions as the runner's code dump prints them.
    StdoutConsole console;
    for (size_t i = 0; i < out.codeNames.size(); ++i) {
        std::printf("%s:\n", out.codeNames[i].c_str());
        const std::vector<uint32_t>& words = out.codeWords[i];
        // The loop has no step of its own: the disassembler returns the offset to go on from.
        // Offsets are in bytes, so an entry of 3 words ends at 12.
        for (int32_t at = 0; at < static_cast<int32_t>(4 * words.size());)
            at = VM_DisassembleInstruction(out.codeNames[i].c_str(), words.data(), at, &console,
                                           static_cast<int32_t>(4 * words.size()));
    }
    return 0;
}
