// Asynchronous buffer save and load: files queued by scripts, alone or gathered into a named
// group that maps to a folder of the save area, done together in the next asynchronous step on
// the main thread and reported by the Save-Load event (72) with a map of "id", "status" and
// "error". The buffers of queued loads are in use (buffer_delete refuses) until their request is
// done.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CInstance;

constexpr int32_t kAsyncSaveLoadEvent = 72;

void BufferAsync_Save(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void BufferAsync_Load(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void BufferAsync_GroupBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void BufferAsync_GroupEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void BufferAsync_GroupOption(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Game end: the open group, the pending entries and the group settings go.
void BufferAsync_Reset();
