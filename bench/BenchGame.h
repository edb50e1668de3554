// A game for a benchmark: built from a description by the builder and loaded by the runner's
// own loader (header pass and chunk walk), as a game file is.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameBuilder.h"
#include "GameBuilder_Objects.h"
#include "GameDesc.h"
#include "builtins/Function_Game.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"

namespace bench {

// False, with the reason on stderr, when the description does not build or the game not load.
inline bool LoadGame(const std::string& description) {
    CGameBuilder builder;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!GameDesc_Parse(description, builder, &error) || !builder.Build(bytes, &error)) {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return false;
    }
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    GameFile_Adopt(data, bytes.size());
    if (!Code_Load() || !GameFile_LoadChunks()) {
        std::fprintf(stderr, "load: %s\n", GameFile_LastError().c_str());
        return false;
    }
    return true;
}

// A game of one object and one room holding `count` instances of it (ids from 100001, x spread
// over 640 pixels), loaded and started; the room's instances, in order. The code the object's
// events name must be installed first.
inline std::vector<CInstance*> StartCrowdedGame(const ObjectDesc& object, int count) {
    CGameBuilder builder;
    builder.header.lastInstanceId = 100000 + count;
    builder.header.roomOrder = {0};
    GameBuilder_AddObjects(builder, {object});
    RoomDesc r;
    r.name = "big";
    for (int k = 0; k < count; ++k) {
        RoomInstanceDesc d;
        d.object = 0;
        d.id = 100001 + k;
        d.x = k % 640;
        r.instances.push_back(d);
    }
    GameBuilder_AddRooms(builder, {r});
    std::vector<uint8_t> bytes;
    builder.Build(bytes);
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    GameFile_Adopt(data, bytes.size());
    GameFile_LoadChunks();
    StartGame();
    std::vector<CInstance*> instances;
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) instances.push_back(i);
    return instances;
}

}  // namespace bench
