// UTF-8 text walking and small text helpers: the one decoder and encoder of the engine. Text is
// UTF-8 in NUL-terminated byte strings. A sequence is read by its lead byte alone: below 0x80
// one byte; 0xF0-0xF7 four bytes; any other lead three bytes when its bit 5 is set and two when
// it is clear. Continuation bytes are not checked for their 10xxxxxx form, but a sequence never
// runs past the terminating NUL: a sequence cut short by the NUL reads as the end of the text
// (code point 0, cursor left on the NUL).
#pragma once

#include <cstddef>
#include <cstdint>

inline int CodePoint_SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}
// The code point of the complete sequence of `length` bytes at p.
uint32_t CodePoint_Decode(const char* p, int length);
// Writes the UTF-8 form of cp (up to 0x10FFFF; a larger value writes its low 16 bits) and
// answers its byte count, 1 to 4.
int CodePoint_Encode(char* out, uint32_t cp);

// The code point at the cursor; the cursor moves past its sequence (it never moves past the
// terminating NUL).
uint32_t utf8_decode_char(const char*& cursor);
uint32_t utf8_decode_char(char*& cursor);

// Writes one to four bytes (CodePoint_Encode) and moves the cursor past them.
void utf8_encode_char(char*& cursor, uint32_t codePoint);

// Number of code points; 0 for null.
int32_t utf8_strlen(const char* text);

// 0 when both texts hold the same code points after ASCII lower-casing; otherwise the first
// differing code points (not lower-cased) subtracted, a minus b. Test it against 0 only.
int utf8_stricmp(const char* a, const char* b);

// As utf8_stricmp without lower-casing, over at most n code points (0 when n <= 0).
int utf8_strncmp(const char* a, const char* b, int32_t n);

// First position of pattern in text (address of its first byte), or null. An empty pattern
// matches the start of a non-empty text; an empty text gives null.
const char* utf8_strstr(const char* text, const char* pattern);
char* utf8_strstr(char* text, const char* pattern);

// In place: '#' becomes a carriage return (13), "\#" becomes '#'. Returns the number of code
// points left; null gives 0. The output is never longer than the input.
int32_t String_ConvertHashNewlines(char* text);

// New tracked 16-bit text of the same length, each byte widened with its sign (0x80-0xFF
// become 0xFF80-0xFFFF), NUL-terminated; null gives null. Free with MEM_FREE.
char16_t* String_ToWide(const char* text);

// New tracked byte text keeping the low byte of each 16-bit character, NUL-terminated; null
// gives null. Free with MEM_FREE.
char* String_FromWide(const char16_t* text);

// Frees the text held by out (tracked memory manager), then stores a new tracked copy of text
// without leading and trailing blanks (every byte that is at most 32 taken as a signed byte,
// so 0x80-0xFF too). Null text stores null; an empty or all-blank text stores a new "".
void String_TrimDuplicate(char*& out, const char* text);

// A tracked copy of length bytes of text, ended by a zero byte; the caller frees it (MEM_FREE).
char* String_DuplicateRange(const char* text, size_t length);

// A tracked copy of a zero-ended text; the caller frees it (MEM_FREE).
char* String_Duplicate(const char* text);

// False on this platform (x86-64 is little-endian).
bool Platform_IsBigEndian();
