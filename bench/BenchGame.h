// A game for a benchmark: built from a description by the builder and loaded by the runner's
// own loader (header pass and chunk walk), as a game file is.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameBuilder.h"
#include "GameDesc.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"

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

}  // namespace bench
