// The game-file container: "FORM", a 32-bit length (file size - 8), then chunks of a 4-byte tag,
// an unsigned 32-bit payload size and the payload, one after another to the end of the file.
#pragma once

#include "foundation/GameFile_Reader.h"

// Checks the container: the file is longer than its 8-byte head, the length field equals the
// file size - 8 and every chunk head and payload lies inside the file with nothing left over.
// `isForm` (optional) tells whether the first tag reads "FORM" in either byte order; a file
// whose length matches is walked whatever its first tag. On failure the error names the chunk
// and offset (GameFile_LastError).
bool GameFile_CheckContainer(const CGameFileReader& file, bool* isForm);

// The chunk that starts at a file offset of a checked container; returns the offset of the next
// chunk. Only valid for offsets reached by walking from 8.
uint32_t GameFile_ChunkAt(const CGameFileReader& file, uint32_t offset, GameFileChunk& chunk);

// Calls fn(chunk) for every chunk of a checked container, in file order; stops early when fn
// returns false.
template <typename F>
void GameFile_ForEachChunk(const CGameFileReader& file, F&& fn) {
    uint32_t offset = 8;
    GameFileChunk chunk;
    while (static_cast<size_t>(offset) + 8 <= file.Size()) {
        offset = GameFile_ChunkAt(file, offset, chunk);
        if (!fn(static_cast<const GameFileChunk&>(chunk))) return;
    }
}
