// Debug-information files from untrusted input: a fixed game file (built once with code entries
// and rooms with creation code) is loaded with the input as its ".qvdebug", then every entry's
// line is looked up at every offset, with the line's text, and the instance names are read as the
// debugger's dump reads them.
//
// Input: the debug-information file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz_GameFile.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "net/RemoteDebug_Dump.h"
#include "vm/VM_Disasm.h"

namespace {

const std::vector<uint8_t>& Game() {
    static const std::vector<uint8_t> bytes = [] {
        const std::string description =
            "format 16\nname \"Fuzz\"\ndebugger on\ncode\n.code a\n    push.i 1\n    popz.i\n.code b\n"
            "    push.i 2\n    push.i 3\n    popz.i\n    popz.i\n.code c\n    exit.i\nend\nobjects\nobject o\n"
            "  event create code=a\n  event step code=b\nend\nrooms\nroom r creation=c\n"
            "  instance o 0 0 creation=a\n  instance o 1 1 creation=b\nend\nroom_order r\n";
        CGameBuilder b;
        std::string error;
        std::vector<uint8_t> out;
        if (GameDesc_Parse(description, b, &error)) b.Build(out, &error);
        return out;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t>& game = Game();
    if (game.empty() || size > (1u << 20)) return 0;
    Fuzz_QuietHeadless();
    ObjectRoom_Init();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(game.size()));
    std::memcpy(copy, game.data(), game.size());
    GameFile_Adopt(copy, game.size());
    uint8_t* debug = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
    if (size > 0) std::memcpy(debug, data, size);
    DebugFile_Load(debug, size);
    GameFile_ClearError();
    GameFile_LoadChunks();
    for (const CCode* c = g_pFirstCode; c != nullptr; c = c->next) {
        const int32_t end = c->code != nullptr ? c->code->size + 8 : 8;
        for (int32_t offset = -4; offset <= end; offset += 2) {
            (void)Code_GetSourceLine(c, offset);
            if (c->lines != nullptr) (void)Code_GetSourceLineText(Code_FindLineEntry(c->lines, offset), c->source);
        }
    }
    DebugInstanceNames names;
    for (int32_t i = -1; i < 8; ++i) {
        const char* name = names.Name(i);
        if (name != nullptr) (void)std::strlen(name);
    }
    FuzzGameFile_Free();
    return 0;
}
