// Text forms of data structures. Stacks, queues, lists, priority queues and grids are written
// as a binary record in a memory stream whose bytes become upper-case hex text; maps have a
// text form of their own, a list of hex-encoded entries.
//
// The texts come back from files, INI values and save data, so the readers trust nothing: every
// count, length and kind is checked against the text, and a text that fails any check leaves
// the structure exactly as it was.
#pragma once

#include "data/DS_Value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CStream;

// Record tags at the start of each stream-based text.
constexpr int32_t DS_TEXT_TAG_STACK = 101;
constexpr int32_t DS_TEXT_TAG_QUEUE = 201;
constexpr int32_t DS_TEXT_TAG_LIST = 301;
constexpr int32_t DS_TEXT_TAG_PRIORITY = 501;
constexpr int32_t DS_TEXT_TAG_GRID = 601;

// Deepest nesting of arrays inside a value that the text forms write and read.
constexpr int32_t DS_TEXT_MAX_DEPTH = 64;

// One value record. Reals with a nested-structure mark are written as plain reals (a mark must
// never be restored from text), int32, int64 and bool values as reals holding their value.
void DsValue_Write(CStream* stream, const RValue& value);

// Bounds-checked reader over the bytes of a decoded text.
struct DsTextReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    size_t Remaining() const { return size - pos; }
    bool ReadInt(int32_t& out);
    bool ReadReal(double& out);
};

// Reads one value record into value (which holds nothing yet). False for a truncated or
// malformed record; value is then undefined.
bool DsValue_Read(RValue& value, DsTextReader& reader, bool legacy, int32_t depth = 0);

// Decodes a hex text into a new stream (free with CStream::Delete); null when the text is not
// an even-length run of hex digits.
CStream* Ds_DecodeHexText(const char* text);

// Releases count cells and frees the array (for records abandoned half-read).
void Ds_FreeCells(RValue* cells, int64_t count);
