// Code points of script texts for the string built-ins, and the checked making of their results.
//
// A text is the C text of a string value (up to its first NUL). Its code points are UTF-8
// sequences read as foundation/UTF8.h reads them. A sequence cut short by the end of the text ends the text:
// its bytes belong to no code point (no search matches into them), and edits that keep the rest
// of a text keep them.
//
// Positions of long texts are kept between calls (the last few texts walked, each with its
// cursor and a mark every kMarkEvery code points), so that a script walking a text index by
// index, or copying pieces behind the point it has reached, costs time linear in the text.
#pragma once

#include <cstdint>
#include <vector>

// The sequences are read by the engine's one decoder (CodePoint_SequenceLength, CodePoint_Decode,
// CodePoint_Encode).
#include "foundation/UTF8.h"

struct RValue;
struct RefString;

// The most bytes one string can hold: a longer result is refused as too large.
constexpr int64_t kTextMaxBytes = 0x7FFFFF00;


// What is known of one text's code-point positions.
struct TextPositions {
    int32_t recordSize = 0;    // the string record's size when kept (an in-place append changes it)
    uint64_t lastUse = 0;      // when a call last took these positions
    int64_t size = 0;          // bytes of the C text
    int64_t asciiEnd = 0;      // bytes [0, asciiEnd) are below 0x80: index and offset agree
    int64_t count = -1;        // code points, once a walk has reached the end
    int64_t end = -1;          // byte offset where the complete code points end, with count
    int64_t cursorIndex = 0;   // the last position reached
    int64_t cursorByte = 0;
    std::vector<int64_t> marks;  // marks[m]: offset of code point asciiEnd + (m + 1) * kMarkEvery

    static constexpr int64_t kMarkEvery = 64;
    // A record's text of `limit` bytes (a NUL at limit; its C text may end before).
    void Reset(const char* text, int64_t limit);
    // The record of the text grew from recordSize to newRecordSize bytes by an append.
    void Extend(const char* text, int32_t newRecordSize);
};

// A text argument of a string built-in with its code-point positions. Indices are 0-based code
// point numbers, offsets byte positions in text.
class CText {
public:
    // Reads argument i with the string converter (a wrong kind is the converter's error). A
    // string without text, or an object, gives the empty text without a record.
    CText(const RValue* args, int32_t i);
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    const char* Data() const { return m_text; }
    int64_t Size() const { return m_pos->size; }
    // Bytes [0, AsciiEnd()) are all below 0x80 (there index and offset agree).
    int64_t AsciiEnd() const { return m_pos->asciiEnd; }
    // The string record behind the text (null for a missing text); a result equal to the
    // argument can share it.
    RefString* Record() const { return m_record; }

    // Offset of code point `index`; at index == Count() the end of the complete code points;
    // -1 beyond that or for a negative index.
    int64_t Offset(int64_t index);
    int64_t Count();
    // Offset where the complete code points end.
    int64_t End();
    // The index of the code point starting at offset `at` (Count() at End()); -1 when no code
    // point starts there.
    int64_t IndexAt(int64_t at);
    // Byte length of the code point at offset `at` (a code-point start), 0 at End().
    int SequenceAt(int64_t at) const;
    // Offset of the first occurrence, at or after offset `from` (a code-point start), of the
    // bytes of `pattern` that starts and ends on code-point boundaries, or -1. An empty or
    // incomplete pattern (one ending in a cut-short sequence) never occurs.
    int64_t Find(const char* pattern, int64_t patternSize, int64_t from);

private:
    void StartAt(int64_t m, bool cursorUsable, int64_t& idx, int64_t& byte) const;
    void Walk(int64_t& idx, int64_t& byte, int64_t toIndex, int64_t toByte);

    const char* m_text = "";
    RefString* m_record = nullptr;
    TextPositions* m_pos;
    TextPositions m_local;
};

// True when the bytes of `pattern` are whole code points (no sequence runs past its end).
bool Text_IsComplete(const char* pattern, int64_t size);

// Makes result a new string of `size` bytes for the caller to fill through the answer. A size
// beyond kTextMaxBytes is the non-fatal error "<built-in> : result too large for a string":
// the answer is null and the result is the empty string.
char* Text_NewResult(RValue* result, int64_t size);
// Makes result a string of `size` bytes copied from text (checked as Text_NewResult).
void Text_SetResult(RValue* result, const char* text, int64_t size);

// A result whose size is found while it is made: bytes gathered in a growing buffer, checked
// against kTextMaxBytes as they come.
class CTextBuilder {
public:
    CTextBuilder() = default;
    ~CTextBuilder();
    CTextBuilder(const CTextBuilder&) = delete;
    CTextBuilder& operator=(const CTextBuilder&) = delete;
    void Append(const char* bytes, int64_t count);
    void AppendCodePoint(uint32_t cp);
    // The result string; a builder that grew too large gives the non-fatal error of
    // Text_NewResult instead.
    void Finish(RValue* result);

private:
    bool Reserve(int64_t more);
    char* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    bool m_tooLarge = false;
};

// Case mapping of one code point under the user's locale (from the environment, else
// C.UTF-8); the process locale is never changed.
uint32_t CodePoint_ToUpper(uint32_t cp);
uint32_t CodePoint_ToLower(uint32_t cp);
// The same mapping of the bytes below 0x80 as a table, or null when the locale maps some of
// them outside that range (as Turkish maps 'i' to a dotted capital I); *plain tells whether it
// maps exactly the 26 letters of the other case.
const unsigned char* Text_AsciiCaseTable(bool upper, bool* plain);
