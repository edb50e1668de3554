/*
 * Checks a game file's chunk framing once from end to end, so that later walks can step from head
 * to head without bounds tests. GameFile_CheckContainer must therefore succeed before
 * GameFile_ChunkAt is used on the same data.
 */
#include "runner/GameFile_Container.h"

#include <climits>
#include <cstring>

bool GameFile_CheckContainer(const CGameFileReader& file, bool* isForm) {
    if (isForm != nullptr) *isForm = false;
    const size_t size = file.Size();
    const uint8_t* base = file.Base();
    const bool form = size >= 4 && (std::memcmp(base, "FORM", 4) == 0 || std::memcmp(base, "MROF", 4) == 0);
    // A file that neither starts with the tag nor has a matching length (a text file, an image)
    // is named for what it is.
    uint32_t length = 0;
    // The length field can vouch for a file with another tag: 100 bytes whose length word reads 92
    // pass here.
    if (!form && (size <= 8 || !file.ReadU32(4, length) || length != size - 8)) {
        GameFile_SetError(nullptr, 0, "not a game file: no FORM header");
        return false;
    }
    if (size <= 8) {
        GameFile_SetError(nullptr, 0, "the file is too small to be a game file (%zu bytes)", size);
        return false;
    }
    // This limit also keeps the 32-bit offset sums in GameFile_ChunkAt from wrapping.
    if (size > static_cast<size_t>(INT32_MAX)) {
        GameFile_SetError(nullptr, 0, "the file is too large to be a game file (%zu bytes)", size);
        return false;
    }
    if (isForm != nullptr) *isForm = form;
    if (!file.ReadU32(4, length) || length != size - 8) {
        GameFile_SetError(nullptr, 4, "the container length %u does not match the file size %zu (truncated or corrupt)",
                          length, size);
        return false;
    }
    uint64_t offset = 8;
    // In a 28-byte file, a chunk at 8 with size 12 ends the loop exactly at 28; size 13 would
    // exceed the 12 bytes left and fail.
    while (offset < size) {
        char tag[5];
        if (size - offset < 8) {
            GameFile_SetError(nullptr, offset, "a chunk head is cut off (%zu bytes left)",
                              static_cast<size_t>(size - offset));
            return false;
        }
        GameFile_TagText(base + offset, tag);
        uint32_t chunkSize = 0;
        // At least 8 bytes remain here, so the subtraction cannot wrap below zero.
        if (!file.ReadU32(offset + 4, chunkSize) || chunkSize > size - offset - 8) {
            GameFile_SetError(tag, offset, "size %u runs past the end of the file (%zu bytes left)", chunkSize,
                              static_cast<size_t>(size - offset - 8));
            return false;
        }
        offset += 8 + static_cast<uint64_t>(chunkSize);
    }
    return true;
}

uint32_t GameFile_ChunkAt(const CGameFileReader& file, uint32_t offset, GameFileChunk& chunk) {
    const uint8_t* head = file.Base() + offset;
    std::memcpy(chunk.tag, head, 4);
    GameFile_TagText(head, chunk.tagText);
    // Copied bytewise because a head may start at an unaligned offset.
    std::memcpy(&chunk.size, head + 4, 4);
    chunk.headOffset = offset;
    chunk.payloadOffset = offset + 8;
    chunk.payload = head + 8;
    return offset + 8 + chunk.size;
}
