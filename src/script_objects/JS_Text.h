// Text helpers of the standard objects: ToInteger, the UTF-8 reader and writer, the UTF-16 copy
// of a text, the radix digit writers of Number.prototype.toString, and the reading of "this" and
// of arguments as texts by the natives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script_objects/JS_Helpers.h"
#include "vm/RValue.h"

class CInstance;
class QVObjectBase;


// One code point of UTF-8 at *cursor (end excluded), the cursor moved past it; 0 at the end. A
// lead byte that starts no sequence (0x80-0xBF, 0xF8-0xFF) reads as U+FFFD; a sequence cut short
// by the end ends the text.
uint32_t JS_UTF8Next(const unsigned char** cursor, const unsigned char* end);
// Standard shortest UTF-8 of a code point (a lone surrogate in three bytes).
void JS_AppendUTF8(std::string& out, uint32_t codePoint);
// The UTF-16 code units of a UTF-8 text (pairs above 0xFFFF) and back (a high unit followed by a
// low one forms a pair, every other unit stands for itself).
void JS_UTF8ToUTF16(const char* text, size_t length, std::u16string& out);
void JS_UTF16ToUTF8(const char16_t* units, size_t count, std::string& out);
// Number of UTF-16 code units of a UTF-8 text.
int64_t JS_UTF16Length(const char* text, size_t length);

// Digits of a non-negative integer-valued real in radix 2-36, most significant first.
void JS_RadixIntegerDigits(double x, int radix, std::string& out);
// Digits of a fraction 0 <= x < 1 in radix 2-36, stopping after kRadixFractionLimit digits when
// the expansion does not end (every expansion of a double that ends fits below that).
constexpr int kRadixFractionLimit = 1100;
void JS_RadixFractionDigits(double x, int radix, std::string& out);

// A new string value of the text (released first).
void JS_SetResultText(RValue* result, const char* text, size_t length);
inline void JS_SetResultText(RValue* result, const std::string& text) { JS_SetResultText(result, text.data(), text.size()); }

// The text of a value by ToString, held as a counted string value; status as the conversions.
struct JSText {
    RValue value;
    const char* text = "";
    size_t length = 0;
    JSText() { value = RValue_MakeUndefined(); }
    ~JSText() { RValue_Release(&value); }
    JSText(const JSText&) = delete;
    JSText& operator=(const JSText&) = delete;
    int From(const RValue* v);
    // S of the String members: ToString of this taken as an object value; the text of a String
    // object is read directly.
    int FromThis(CInstance* self);
};

// The UTF-16 view of a text, kept for the last text asked about: walks over one string (charAt,
// charCodeAt and indexOf in a loop) decode it once. ascii is true when every byte is below 0x80
// (units then equal bytes and units is left empty).
struct JSUnitView {
    bool ascii;
    const char16_t* units;
    size_t count;
    const char* bytes;
};
JSUnitView JS_UnitsOf(const JSText& text);
// The same for a string value as it stands (its record's text, no JSText made); false, with
// nothing done, for any other value or a string without text.
bool JS_UnitsOfString(const RValue* value, JSUnitView* view);
// result := the text of the one ASCII character c, below 0x80 (the record of each is made once
// and shared); c of 0 gives the empty text.
void JS_SetResultChar(RValue* result, uint32_t c);
// Drops the kept text and characters (game end).
void JS_ForgetUnitCache();
