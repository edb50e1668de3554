// The room record of a game save: settings, background slots, views, the live tiles and both
// instance lists. Reading builds a room outside the game (no id table, no object lists); the
// caller registers its instances when it becomes the current room.
#pragma once

#include <cstdint>
#include <unordered_set>

class CSaveBlock;
class IBuffer;
class CRoom;

// Writes the record of a run-time room into the save's block; false when a value cannot be saved
// (arrays nested too deep).
bool Room_WriteSave(CRoom* room, CSaveBlock& out);

// Limits a read record must keep: instance ids are unique across the save (seen) and not above
// lastInstanceId.
struct RoomSaveLimits {
    int32_t lastInstanceId = 0;
    std::unordered_set<int32_t>* seenIds = nullptr;
};
// Fills a room made by Room_New from the record; false (the room then holds what was read, to be
// deleted by the caller with Room_Delete) when the record is damaged: a count the bytes left
// cannot hold, an object index that names no object, an instance id seen before or above the
// limit.
bool Room_ReadSave(CRoom* room, IBuffer* buffer, const RoomSaveLimits& limits);
