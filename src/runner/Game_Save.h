// Game saves: the state of a running game (run state, globals, the run-time rooms with their
// instances and tiles, the virtual buttons) written into a file of the save area or a buffer,
// and brought back at the start of the next step. A load reads every section into new records
// first and changes the game only when all of them were read: a damaged or foreign save leaves
// the game as it was.
#pragma once

#include <cstdint>

class CSaveBlock;
class IBuffer;
class CRoom;

constexpr int32_t kGameSaveTag = 851;

// game_save: the four sections into the file (save area, missing folders made, written whole
// or not at all). False, with a line on the runner log, when nothing was written.
bool Game_Save(const char* fileName);
// game_save_buffer: the four sections at the buffer's position. False when no buffer has the id
// or the save does not fit the buffer (which is then left untouched).
bool Game_SaveBuffer(int32_t bufferId);
// game_load: queues the file's bytes (save area first, then the game's own files).
void Game_Load(const char* fileName);
// game_load_buffer: queues the buffer, read from its position when the load is applied; the
// buffer is in use (buffer_delete refuses) until then.
bool Game_LoadBuffer(int32_t bufferId);
// The start of each step: applies a queued load. False when none was queued or it failed.
bool Game_ProcessQueuedLoad();
// Drops a queued load without applying it (game end, restart, shutdown).
void Game_CancelQueuedLoad();

// The sections, exposed for tests and the benchmark: into a save's block, or at the buffer's
// position as its typed writes would put them (nothing written when they do not fit).
bool Game_WriteRunState(CSaveBlock& out);
bool Game_WriteRooms(CSaveBlock& out);
bool Game_WriteRunState(IBuffer* buffer);
bool Game_WriteRooms(IBuffer* buffer);
// All four sections.
bool Game_WriteAll(CSaveBlock& out);
bool Game_WriteAll(IBuffer* buffer);
