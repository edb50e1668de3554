// Game saves over arbitrary bytes: a small built game (two objects, a persistent and a plain
// room, globals and an instance variable) is started once; every input is queued as a load from
// a buffer and applied as the start of a step does. A load either replaces the world whole or
// leaves it as it was; nothing it reads may be trusted.
#include "Fuzz_GameFile.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "data/Buffer.h"
#include "runner/GameFile_Code.h"
#include "runner/Game_Save.h"
#include "runner/Room.h"
#include "vm/Code_Error.h"

#include <sanitizer/lsan_interface.h>

#include <string>
#include <vector>

namespace {

const char kGame[] = R"(format 16
name "FuzzSave"
variable global a slot=0
variable global b slot=1
variable instance hp
code
.code nothing
    exit.i
end
objects
object obj_a
  event create code=nothing
object obj_b persistent
end
rooms
room first
  instance obj_a 10 10
  instance obj_b 20 20
room second persistent
  instance obj_a 30 30
end
room_order first second
)";

// A save whose global count is not the game's ends the game with a fatal error; here the
// process goes on, and the next input starts from a game that has not ended.
void KeepRunning(int) {}

bool Start() {
    g_ErrorExitProcess = KeepRunning;
    CGameBuilder builder;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!GameDesc_Parse(kGame, builder, &error) || !builder.Build(bytes, &error)) return false;
    Fuzz_QuietHeadless();
    ObjectRoom_Init();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    GameFile_Adopt(copy, bytes.size());
    if (!Code_Load() || !GameFile_LoadChunks()) return false;
    StartGame();
    return Run_Room != nullptr;
}

bool s_started = false;

}  // namespace

// The game starts once, before the inputs: what it holds lives as long as the process and is
// never torn down, so the leak checker leaves it out; what a load allocates is still checked.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __lsan_disable();
    s_started = Start();
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!s_started || size > (1u << 20)) return 0;
    const int32_t id = Buffer_Create(static_cast<int32_t>(size), buffer_grow, 1);
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr) return 0;
    if (size != 0) std::memcpy(b->m_pData, data, size);
    Game_LoadBuffer(id);
    Game_ProcessQueuedLoad();
    Buffer_Delete(id);
    // What a load restored must save again.
    Buffer_Standard out(1024, buffer_grow, 1);
    Game_WriteAll(&out);
    Error_FatalEnded = false;
    return 0;
}
