// String.prototype and the String constructor. Members read the text of this directly where it
// is a String object; positions count UTF-16 code units through a view kept for the last text
// (so walks over one text decode it once), split and replace work on the UTF-8 bytes.
#include "script_objects/JS_String.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Native.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Text.h"
#include "vm/JS_Exception.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Exception.h"

namespace {

// Not enumerable: the members of String.prototype stay out of a listing of a string's properties.
constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

// The primitive record of a String object: the text, its length in code units, and the
// one-character values of the indices read so far.
struct JSStringData : JSPrimitiveData {
    // Fixed at construction. JS_String_BorrowWrapper exchanges the text without touching this
    // count or chars.
    int64_t units;
    std::vector<RValue> chars;  // sized on the first index read; unset until read
    JSStringData(const RValue* text, int64_t n) : JSPrimitiveData(text), units(n) {}
    ~JSStringData() override {
        for (RValue& c : chars) RValue_Release(&c);
    }
};

// Both tags are tested before the cast, since m_extra of another object holds another type, such
// as the JSFunctionData of a function.
JSStringData* StringData(const QVObjectBase* o) {
    if (o == nullptr || o->m_methods != JSM_STRING || o->m_class != JSC_STRING) return nullptr;
    return static_cast<JSStringData*>(o->m_extra);
}

// S of a member; false after the TypeError (or with an exception pending).
bool ThisText(CInstance* self, JSText& s) {
    // Three outcomes: JS_DONE gives a text, JS_NO_RESULT raises the TypeError here, and anything
    // else has left its exception pending. On false the member just returns.
    const int status = s.FromThis(self);
    if (status == JS_NO_RESULT) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

bool ArgText(int32_t argc, const RValue* args, int32_t i, JSText& t) {
    const int status = t.From(JS_Arg(argc, args, i));
    if (status == JS_NO_RESULT) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

// The code unit at a position, 0 outside the text.
uint32_t UnitAt(const JSUnitView& v, double i) {
    // The negated comparison also catches NaN, and the range is checked on the double, before the
    // cast. In an ASCII text a byte is a code unit, so the bytes are read directly.
    if (!(i >= 0) || i >= static_cast<double>(v.count)) return 0;
    const auto k = static_cast<size_t>(i);
    return v.ascii ? static_cast<unsigned char>(v.bytes[k]) : v.units[k];
}

// The text of code units [start, end) of a view.
void UnitRange(const JSUnitView& v, size_t start, size_t end, std::string& out) {
    // An empty or reversed range gives an empty text, which slice relies on: slice(5, 2) arrives
    // here with its ends unswapped.
    out.clear();
    if (end <= start) return;
    if (v.ascii) out.assign(v.bytes + start, end - start);
    else JS_UTF16ToUTF8(v.units + start, end - start, out);
}

// ToUint16 of one value.
uint32_t ToUint16(const RValue* v) {
    RValue n = RValue_MakeReal(0.0);
    F_JS_ToNumber(&n, v);
    const double x = RValue_Kind(&n) == VALUE_REAL ? n.val : 0.0;
    RValue_Release(&n);
    if (x == 0.0 || !std::isfinite(x)) return 0;
    const double t = std::trunc(x);
    // Values beyond the range of int64_t would make the cast undefined, so they give 0, as NaN and
    // the infinities do.
    if (std::fabs(t) >= 9.2e18) return 0;
    // Keeps the low 16 bits: 65601 gives 65, and -1 wraps to 65535.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)) & 0xFFFF);
}

// Code units into UTF-8 as fromCharCode reads them: pairs joined, a high surrogate followed by
// anything else dropped, a unit 0 ending the text.
void UnitsToText(const uint32_t* units, int32_t n, std::string& out) {
    // 0xD83D followed by 0xDE00 gives (0x3D << 10) + 0x10000 + 0x200 = 0x1F600. A high surrogate
    // in last place has no next unit and is appended as it is, which the callers with a single
    // unit rely on to get half of a pair.
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint32_t next = units[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                u = ((u - 0xD800) << 10) + 0x10000 + (next - 0xDC00);
                ++i;
            } else {
                continue;  // the pending high surrogate is replaced by the next unit
            }
        }
        if (u == 0) return;
        JS_AppendUTF8(out, u);
    }
}

void F_String_FromCharCode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // All arguments are converted before any text is made, because joining a pair needs the unit
    // that follows. fromCharCode(72, 105) gives "Hi".
    std::vector<uint32_t> units(static_cast<size_t>(std::max(argc, 0)));
    for (int32_t i = 0; i < argc; ++i) units[static_cast<size_t>(i)] = ToUint16(&args[i]);
    std::string out;
    UnitsToText(units.data(), argc, out);
    JS_SetResultText(result, out);
}

void F_String_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Called without new, it gives a primitive text and no wrapper; an unset argument counts as
    // none.
    if (argc < 1 || RValue_Kind(&args[0]) == VALUE_UNSET) {
        JS_SetResultText(result, "", 0);
        return;
    }
    JSText t;
    if (!ArgText(argc, args, 0, t)) return;
    JS_SetResultText(result, t.text, t.length);
}

void F_String_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JSText t;
    if (argc > 0) {
        // The text is converted here and not by ArgText because this TypeError has a message of
        // its own.
        const int status = t.From(&args[0]);
        if (status == JS_EXCEPTION) return;
        if (status == JS_NO_RESULT) {
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
    } else {
        RValue_SetString(&t.value, "");
    }
    QVObjectBase* o = JS_String_Wrap(&t.value);
    RValue_Release(result);
    *result = JS_ObjectValue(o);
}

// Serves both toString and valueOf. Unlike the other members it does not convert this: anything
// but a String object is a TypeError.
void F_String_ToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = JS_ThisObject(self);
    const RValue* p = o != nullptr && o->m_class == JSC_STRING ? JS_PrimitiveValue(o) : nullptr;
    const char* text = p != nullptr ? RValue_GetString(p) : nullptr;
    if (text == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue copy;
    // The copy is taken before result is released, so the text survives even if result held a
    // reference to it.
    COPY_RValue(&copy, p);
    RValue_Release(result);
    *result = copy;
}

void F_String_CharAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s;
    if (!ThisText(self, s)) return;
    const uint32_t u = UnitAt(JS_UnitsOf(s), JS_ToInteger(JS_Arg(argc, args, 0)));
    // The 0 that UnitAt gives for a position outside the text takes this path too.
    if (u < 0x80) {
        JS_SetResultChar(result, u);
        return;
    }
    std::string out;
    // A single unit is passed, so half of a surrogate pair is kept and not dropped.
    UnitsToText(&u, 1, out);
    JS_SetResultText(result, out);
}

// charAt of a string value by a number, an ASCII character or none found (F_String_CharAt's
// common case without the wrapper of this nor the conversions).
bool Direct_String_CharAt(const RValue* thisValue, const RValue* arg, RValue* out) {
    // Every false is returned before out is written, so the general routine can start afresh. The
    // answers have to agree with F_String_CharAt, since JS_InitString attaches both to the same
    // function.
    double i;
    switch (RValue_Kind(arg)) {
        case VALUE_REAL: i = arg->val; break;
        case VALUE_INT32: i = arg->v32; break;
        default: return false;
    }
    JSUnitView view;
    if (!JS_UnitsOfString(thisValue, &view)) return false;
    // JS_ToInteger of a number, then UnitAt: NaN is position 0, and a position above -1 loses
    // its fraction (one between -1 and 0 is 0).
    uint32_t u = 0;
    if (std::isnan(i)) i = 0;
    if (i > -1.0 && i < static_cast<double>(view.count)) {
        const size_t k = i > 0 ? static_cast<size_t>(i) : 0;
        u = view.ascii ? static_cast<unsigned char>(view.bytes[k]) : view.units[k];
    }
    // Characters beyond ASCII are left to F_String_CharAt, which builds their UTF-8 text.
    if (u >= 0x80) return false;
    JS_SetResultChar(out, u);
    return true;
}

void F_String_CharCodeAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s;
    if (!ThisText(self, s)) return;
    // The unit goes out as a number, so a position outside the text gives 0.
    JS_SetResultReal(result, UnitAt(JS_UnitsOf(s), JS_ToInteger(JS_Arg(argc, args, 0))));
}

void F_String_Concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s;
    if (!ThisText(self, s)) return;
    // The text is gathered apart from result, so an argument that fails to convert leaves result
    // untouched.
    std::string out(s.text, s.length);
    for (int32_t i = 0; i < argc; ++i) {
        JSText t;
        if (!ArgText(argc, args, i, t)) return;
        out.append(t.text, t.length);
    }
    JS_SetResultText(result, out);
}

bool IsAscii(const JSText& t) {
    for (size_t i = 0; i < t.length; ++i)
        if (static_cast<unsigned char>(t.text[i]) >= 0x80) return false;
    return true;
}

// Searches of T in S by code units: ascii S against ascii T on the bytes, else on UTF-16 units.
// Answers npos when T cannot occur.
struct Search {
    // The byte views borrow the texts of s and t, so a Search must not outlive them.
    JSUnitView view;
    std::string_view bytes;
    std::u16string needle;
    std::string_view needleBytes;
    bool impossible = false;
    Search(const JSText& s, const JSText& t) : view(JS_UnitsOf(s)), bytes(s.text, s.length), needleBytes(t.text, t.length) {
        // An ASCII text cannot contain a character beyond ASCII, so such a needle is settled here
        // without a search. Otherwise it is converted to UTF-16 to match the units of the view.
        if (view.ascii) impossible = !IsAscii(t);
        else JS_UTF8ToUTF16(t.text, t.length, needle);
    }
    size_t NeedleLength() const { return view.ascii ? needleBytes.size() : needle.size(); }
    // Both kinds of view report a miss with the same npos value, so callers compare with one
    // constant. The position found counts code units on either path.
    size_t Find(size_t start) const {
        if (impossible) return std::string_view::npos;
        if (view.ascii) return bytes.find(needleBytes, start);
        return std::u16string_view(view.units, view.count).find(needle, start);
    }
    size_t FindLast(size_t start) const {
        if (impossible) return std::string_view::npos;
        if (view.ascii) return bytes.rfind(needleBytes, start);
        return std::u16string_view(view.units, view.count).rfind(needle, start);
    }
};

void F_String_IndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s, t;
    if (!ThisText(self, s) || !ArgText(argc, args, 0, t)) return;
    Search search(s, t);
    const double n = static_cast<double>(search.view.count);
    double start = argc >= 2 ? JS_ToInteger(&args[1]) : 0.0;
    // Clamping makes the cast valid and keeps the start inside the text: -5 starts at 0, and 99 in
    // a text of 6 starts at 6. "banana".indexOf("an", 2) gives 3.
    start = std::clamp(start, 0.0, n);
    const size_t k = search.Find(static_cast<size_t>(start));
    JS_SetResultReal(result, k == std::string_view::npos ? -1.0 : static_cast<double>(k));
}

void F_String_LastIndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s, t;
    if (!ThisText(self, s) || !ArgText(argc, args, 0, t)) return;
    Search search(s, t);
    const double n = static_cast<double>(search.view.count);
    const double m = static_cast<double>(search.NeedleLength());
    const double pos = argc >= 2 ? JS_ToInteger(&args[1]) : n;
    // n - m is the last place where the needle still fits. For "an" in "banana" that is 6 - 2 = 4,
    // and the search backwards from 4 finds 3. A needle longer than the text makes k negative and
    // gives -1 without a search.
    const double k = std::min(pos, n - m);
    size_t found = std::string_view::npos;
    if (k >= 0) found = search.FindLast(static_cast<size_t>(k));
    JS_SetResultReal(result, found == std::string_view::npos ? -1.0 : static_cast<double>(found));
}

void F_String_LocaleCompare(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s, t;
    if (!ThisText(self, s) || !ArgText(argc, args, 0, t)) return;
    // The order is that of the UTF-8 bytes, not of a language: "Z" (0x5A) comes before "a" (0x61).
    // When the common part is equal the shorter text comes first, so "ab" against "abc" gives -1.
    int c = std::memcmp(s.text, t.text, std::min(s.length, t.length));
    if (c == 0) c = s.length < t.length ? -1 : s.length > t.length ? 1 : 0;
    JS_SetResultReal(result, c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0);
}

// The code-unit range [start, end) of slice (fromEnd) or substring.
void Range(RValue* result, CInstance* self, int32_t argc, RValue* args, bool fromEnd) {
    JSText s;
    if (!ThisText(self, s)) return;
    const JSUnitView v = JS_UnitsOf(s);
    const double n = static_cast<double>(v.count);
    // Turns an argument into a position from 0 to n. In a text of 10 units -3 becomes 7 for slice
    // and 0 for substring, and 12 becomes 10 for both.
    auto place = [&](double x) {
        if (x < 0) x = fromEnd ? std::max(n + x, 0.0) : 0.0;
        return std::min(x, n);
    };
    double start = place(JS_ToInteger(JS_Arg(argc, args, 0)));
    const RValue* e = JS_Arg(argc, args, 1);
    // An undefined end means the end of the text, while other values are converted to an integer
    // first.
    double end = RValue_Kind(e) == VALUE_UNDEFINED ? n : place(JS_ToInteger(e));
    // Only substring exchanges its ends: substring(5, 2) reads [2, 5), and slice(5, 2) stays
    // reversed and comes out empty.
    if (!fromEnd && start > end) std::swap(start, end);
    std::string out;
    UnitRange(v, static_cast<size_t>(start), static_cast<size_t>(end), out);
    JS_SetResultText(result, out);
}

void F_String_Slice(RValue* r, CInstance* s, CInstance*, int32_t argc, RValue* args) { Range(r, s, argc, args, true); }
void F_String_Substring(RValue* r, CInstance* s, CInstance*, int32_t argc, RValue* args) { Range(r, s, argc, args, false); }

void MapCase(RValue* result, CInstance* self, bool upper) {
    JSText s;
    if (!ThisText(self, s)) return;
    std::string out;
    // A first estimate only, since a character may take more or fewer bytes after the mapping.
    out.reserve(s.length);
    const auto* p = reinterpret_cast<const unsigned char*>(s.text);
    const unsigned char* end = p + s.length;
    // The loop stops at a code point of 0. Values above 0x10FFFF are outside Unicode, so they skip
    // the mapping and are appended as they are.
    while (uint32_t cp = JS_UTF8Next(&p, end)) {
        if (cp <= 0x10FFFF) {
            const auto c = static_cast<utf8proc_int32_t>(cp);
            // Sharp s has no one-character upper case in the character database: it stays.
            if (!(upper && cp == 0xDF)) cp = static_cast<uint32_t>(upper ? utf8proc_toupper(c) : utf8proc_tolower(c));
        }
        JS_AppendUTF8(out, cp);
    }
    JS_SetResultText(result, out);
}

void F_String_ToLowerCase(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { MapCase(r, s, false); }
void F_String_ToUpperCase(RValue* r, CInstance* s, CInstance*, int32_t, RValue*) { MapCase(r, s, true); }

// Takes a code point, not a byte: 0xA0 has two bytes in UTF-8, and 0x2028 and 0x2029 have three.
bool IsTrimSpace(uint32_t cp) {
    return cp == 9 || cp == 10 || cp == 12 || cp == 13 || cp == 32 || cp == 0xA0 || cp == 0x2028 || cp == 0x2029;
}

void F_String_Trim(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JSText s;
    if (!ThisText(self, s)) return;
    std::string out;
    size_t keep = 0;  // bytes of out up to the last character that is not white space
    const auto* p = reinterpret_cast<const unsigned char*>(s.text);
    const unsigned char* end = p + s.length;
    bool leading = true;
    while (uint32_t cp = JS_UTF8Next(&p, end)) {
        const bool space = IsTrimSpace(cp);
        // Leading white space is never appended; later white space is, because it may turn out to
        // stand between two words.
        if (leading && space) continue;
        leading = false;
        JS_AppendUTF8(out, cp);
        if (!space) keep = out.size();
    }
    // Cuts off the trailing white space: "  a b  " has become "a b  " with keep at 3, which leaves
    // "a b". For a text of white space alone keep is 0 and the result is empty.
    out.resize(keep);
    JS_SetResultText(result, out);
}

// The short pieces that one split has made so far, by a hash of their bytes: a piece equal to
// one of them shares its string record. The Array holds every record named here, so none is
// freed while the split runs.
struct PieceCache {
    static constexpr size_t kLongest = 32;
    // Borrowed pointers without a reference of their own, so the cache must not be used beyond the
    // Array it was filled from.
    RefString* records[64] = {};
};

// Appends the bytes [from, to) of text as the next element of an Array; false after an error.
bool AppendPiece(QVObjectBase* storage, const char* text, size_t from, size_t to, PieceCache* cache = nullptr) {
    const size_t n = to - from;
    RefString** entry = nullptr;
    // Longer pieces are neither hashed nor remembered: entry stays null and they get a record of
    // their own.
    if (cache != nullptr && n <= PieceCache::kLongest) {
        uint32_t h = 2166136261u;
        for (size_t k = from; k < to; ++k) h = (h ^ static_cast<uint8_t>(text[k])) * 16777619u;
        // The hash merely picks one of 64 entries. Size and bytes decide whether the pieces are
        // equal, so two pieces that meet in one entry are not confused; the later one takes the
        // entry over.
        entry = &cache->records[(h ^ (h >> 16)) & 63];
        if (RefString* r = *entry;
            r != nullptr && static_cast<size_t>(r->m_Size) == n && std::memcmp(r->m_pText, text + from, n) == 0) {
            // Built by hand without adding a reference, and so not released either: the stored
            // element keeps its own.
            RValue shared;
            shared.v64 = 0;
            shared.pRefString = r;
            shared.flags = 0;
            shared.kind = VALUE_STRING;
            return JS_Array_Store(storage, storage->m_slotCount, &shared);
        }
    }
    RValue piece = RValue_MakeUndefined();
    JS_SetResultText(&piece, text + from, n);
    // The slot count is the next free index, so this store appends.
    const bool ok = JS_Array_Store(storage, storage->m_slotCount, &piece);
    // Remembered only after a successful store, because it is the element in the Array that keeps
    // the record alive once piece is released.
    if (ok && entry != nullptr && piece.pRefString != nullptr && piece.pRefString->m_pText != nullptr)
        *entry = piece.pRefString;
    RValue_Release(&piece);
    return ok;
}

void F_String_Split(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s;
    if (!ThisText(self, s)) return;
    QVObjectBase* a = JS_CreateArray(0);
    // The Array is the result from the start, so the early returns below leave it with the pieces
    // made so far, or empty.
    RValue_Release(result);
    *result = JS_ObjectValue(a);
    QVObjectBase* storage = JS_ElementStorage(a);
    if (storage == nullptr) return;
    double limit = -1;  // none
    if (argc >= 2) {
        RValue n = RValue_MakeReal(0.0);
        if (JS_ToUint32(&n, &args[1]) == JS_EXCEPTION) {
            RValue_Release(&n);
            return;
        }
        limit = RValue_Kind(&n) == VALUE_REAL ? n.val : 0.0;
        RValue_Release(&n);
    }
    JSText r;
    // The separator is converted before the limit of 0 is acted on, so a failing conversion still
    // raises its exception.
    if (argc >= 1 && !ArgText(argc, args, 0, r)) return;
    if (limit == 0) return;
    // Without a separator the whole text is the one element.
    if (argc < 1) {
        AppendPiece(storage, s.text, 0, s.length);
        return;
    }
    const size_t len = s.length, rlen = r.length;
    if (len == 0) {
        // An empty text gives one empty piece, except with an empty separator: "".split(",") has
        // one element and "".split("") none.
        if (rlen != 0) AppendPiece(storage, s.text, 0, 0);
        return;
    }
    const std::string_view text(s.text, len), sep(r.text, rlen);
    if (rlen != 0) {
        // Room for every piece at once.
        size_t pieces = 1;
        for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, at + rlen)) ++pieces;
        if (limit >= 0 && pieces > limit) pieces = static_cast<size_t>(limit);
        JS_Array_Reserve(storage, static_cast<int32_t>(std::min<size_t>(pieces, JS_MAX_ELEMENTS)));
    }
    PieceCache cache;
    size_t p = 0, q = 0;
    while (q < len) {
        size_t match;
        if (rlen == 0) {
            // An empty separator matches everywhere: one byte per piece.
            match = q == p ? q + 1 : q;
            // The last piece is left to the append after the loop: "abc" makes "a" and "b" here
            // and "c" there.
            if (match >= len) break;
        } else {
            match = text.find(sep, q);
            if (match == std::string_view::npos) break;
        }
        if (!AppendPiece(storage, s.text, p, match, &cache)) return;
        // Tested after each append, so the remainder is added only while there is room: "a,b,c"
        // with limit 2 returns after "b".
        if (limit >= 0 && storage->m_slotCount >= limit) return;
        p = match + rlen;
        q = p;
    }
    // The text after the last separator, which may be empty: "a,b," gives "a", "b" and "".
    AppendPiece(storage, s.text, p, len, &cache);
}

void F_String_Replace(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSText s, t;
    if (!ThisText(self, s) || !ArgText(argc, args, 0, t)) return;
    // Only the first occurrence is replaced, and at counts bytes.
    const size_t at = std::string_view(s.text, s.length).find(std::string_view(t.text, t.length));
    // Without a match the text is returned as it is; the second argument is neither converted nor
    // called.
    if (at == std::string_view::npos) {
        JS_SetResultText(result, s.text, s.length);
        return;
    }
    const size_t after = at + t.length;
    std::string out(s.text, at);
    const RValue* replaceValue = JS_Arg(argc, args, 1);
    if (JS_IsCallable(replaceValue)) {
        // The function receives the matched text, its position and the whole text. The records
        // start uninitialised, so each gets a valid kind before JS_SetResultText works on it.
        RValue callArgs[3];
        JS_SetResultText(&(callArgs[0] = RValue_MakeUndefined()), t.text, t.length);
        callArgs[1] = RValue_MakeReal(static_cast<double>(at));
        JS_SetResultText(&(callArgs[2] = RValue_MakeUndefined()), s.text, s.length);
        RValue r = RValue_MakeUndefined();
        const int status = JS_Call(JS_ThisObject(self), &r, replaceValue->pObj, 3, callArgs);
        for (RValue& v : callArgs) RValue_Release(&v);
        JSText replacement;
        const bool ok = status == JS_DONE && replacement.From(&r) == JS_DONE;
        RValue_Release(&r);
        if (!ok) {
            // An exception from the function or from converting its answer is kept; the TypeError
            // covers a failure that raised none.
            if (!g_VMException.pending) JS_ThrowTypeError("NoMessage");
            return;
        }
        // The answer of a function goes in literally: dollar signs are expanded only in the text
        // form below.
        out.append(replacement.text, replacement.length);
    } else {
        JSText pattern;
        if (!ArgText(argc, args, 1, pattern)) return;
        const char* c = pattern.text;
        const char* end = c + pattern.length;
        // Expands the dollar forms: "a-b-c".replace("-", "[$`|$'|$&]") gives "a[a|b-c|-]b-c". A
        // dollar sign in last place has no partner and is copied, and an unknown pair such as $1
        // is copied with both characters.
        while (c < end) {
            if (*c != '$' || c + 1 == end) {
                out += *c++;
                continue;
            }
            switch (c[1]) {
                case '$': out += '$'; break;
                case '&': out.append(t.text, t.length); break;
                case '\'': out.append(s.text + after, s.length - after); break;
                case '`': out.append(s.text, at); break;
                default: out.append(c, 2); break;
            }
            c += 2;
        }
    }
    out.append(s.text + after, s.length - after);
    JS_SetResultText(result, out);
}

}  // namespace

QVObjectBase* JS_String_Wrap(const RValue* text) {
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, g_JSProto.string);
    o->m_class = JSC_STRING;
    o->m_methods = JSM_STRING;
    // The length comes from the view kept for the last text: wrapping one text again and again
    // (its members called in a loop) decodes it once.
    JSText s;
    s.From(text);
    const auto n = static_cast<int64_t>(JS_UnitsOf(s).count);
    // o owns its record through m_extra, so whatever was there is deleted before it is replaced.
    delete o->m_extra;
    o->m_extra = new JSStringData(text, n);
    // Stored without flags, so a script can neither overwrite, delete nor enumerate the length.
    JS_AddRealProperty(o, "length", static_cast<double>(n), 0);
    return o;
}

// -1 tells an object that is no String object from an empty text, which gives 0.
int64_t JS_String_UnitCount(const QVObjectBase* o) {
    const JSStringData* d = StringData(o);
    return d != nullptr ? d->units : -1;
}

// The pointer leads into the record that o owns: the caller does not release it, and it lasts as
// long as that record, since chars is not resized once it has its size.
RValue* JS_String_IndexAt(QVObjectBase* o, int64_t index) {
    JSStringData* d = StringData(o);
    if (d == nullptr || index < 0 || index >= d->units) return nullptr;
    // Reading index 1 of "hi" makes room for two values and fills just the second; the first stays
    // unset until it is read.
    if (d->chars.empty()) d->chars.assign(static_cast<size_t>(d->units), JS_Unset());
    RValue& c = d->chars[static_cast<size_t>(index)];
    if (RValue_Kind(&c) == VALUE_UNSET) {
        JSText s;
        s.From(&d->value);
        const uint32_t u = UnitAt(JS_UnitsOf(s), static_cast<double>(index));
        std::string out;
        UnitsToText(&u, 1, out);
        c = RValue_MakeUndefined();
        JS_SetResultText(&c, out);
        // Enumerable but neither writable nor configurable. The flags come last, after the calls
        // that write the value.
        c.flags = PROP_ENUMERABLE;
    }
    return &c;
}

RValue* JS_String_IndexValue(QVObjectBase* o, const char* name) {
    int32_t index;
    // Null for a name that is no index as well as for an index outside the text.
    if (StringData(o) == nullptr || !JS_ParseIndexName(name, false, &index)) return nullptr;
    return JS_String_IndexAt(o, index);
}

namespace {
// One wrapper is shared by all loans, and s_lentOut allows a single loan at a time.
QVObjectBase* s_lent = nullptr;
bool s_lentOut = false;
// The empty text that the lent wrapper holds between loans (one record for all of them).
RValue s_lentEmpty = {};
bool s_lentEmptyMade = false;
}  // namespace

QVObjectBase* JS_String_BorrowWrapper(const RValue* text) {
    // Null means that no wrapper can be lent: the shared one is in use, as in a nested call, or
    // String.prototype does not exist yet. The caller then has to manage without it.
    if (s_lentOut || g_JSProto.string == nullptr) return nullptr;
    if (s_lent == nullptr) {
        RValue empty = RValue_MakeUndefined();
        RValue_SetString(&empty, "");
        s_lent = JS_String_Wrap(&empty);
        RValue_Release(&empty);
    }
    JSStringData* d = StringData(s_lent);
    if (d == nullptr) return nullptr;
    RValue_Release(&d->value);
    // Only the text is exchanged. The length property, units and chars stay those of the empty
    // text, so the loan suits members that read the text and nothing else, the ones JS_InitString
    // marks readsTextOnly.
    COPY_RValue(&d->value, text);
    s_lentOut = true;
    return s_lent;
}

void JS_String_ReturnWrapper(QVObjectBase* o) {
    // Other objects and null are ignored, so the caller need not remember where its wrapper came
    // from.
    if (o == nullptr || o != s_lent) return;
    if (JSStringData* d = StringData(o)) {
        // Drops the borrowed text at once, so the idle wrapper does not keep a long text alive.
        RValue_Release(&d->value);
        if (!s_lentEmptyMade) {
            s_lentEmpty = RValue_MakeUndefined();
            RValue_SetString(&s_lentEmpty, "");
            s_lentEmptyMade = true;
        }
        COPY_RValue(&d->value, &s_lentEmpty);
    }
    s_lentOut = false;
}

QVObjectBase* JS_String_LentWrapper() { return s_lent; }
void JS_ForgetLentWrapper() {
    // Forgets the pointer without destroying the object; the next loan makes a new wrapper. The
    // empty text is released and its flag reset, so JS_String_ReturnWrapper makes it again when
    // needed.
    s_lent = nullptr;
    s_lentOut = false;
    if (s_lentEmptyMade) RValue_Release(&s_lentEmpty);
    s_lentEmptyMade = false;
}

void JS_InitString() {
    QVObjectBase* sp = JS_NewObject();
    // JS_String_Wrap takes the prototype of new wrappers from here, and JS_String_BorrowWrapper
    // refuses loans until it is set.
    g_JSProto.string = sp;
    JS_AddRealProperty(sp, "length", 0, 0);
    struct Member {
        const char* name;
        BuiltinRoutine routine;
        int32_t length;
    };
    // Name, routine and length. match, search and the two locale case members are present but
    // raise the ReferenceError of JS_Unimplemented when called.
    static const Member kMembers[] = {
        {"toString", F_String_ToString, 0},       {"valueOf", F_String_ToString, 0},
        {"charAt", F_String_CharAt, 1},           {"charCodeAt", F_String_CharCodeAt, 1},
        {"concat", F_String_Concat, 1},           {"indexOf", F_String_IndexOf, 1},
        {"lastIndexOf", F_String_LastIndexOf, 1}, {"localeCompare", F_String_LocaleCompare, 1},
        {"match", JS_Unimplemented, 1},           {"replace", F_String_Replace, 1},
        {"search", JS_Unimplemented, 1},          {"slice", F_String_Slice, 2},
        {"split", F_String_Split, 2},             {"substring", F_String_Substring, 2},
        {"toLowerCase", F_String_ToLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", F_String_ToUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
        {"trim", F_String_Trim, 0},
    };
    for (const Member& m : kMembers) {
        QVObjectBase* f = JS_AddNativeMember(sp, m.name, m.routine, m.length, kCW);
        // replace hands this to a replace function; every other member only reads its text.
        if (JSFunctionData* d = JS_FunctionData(f); d != nullptr && m.routine != F_String_Replace) d->readsTextOnly = true;
        // The short way is attached by routine, not by name, and charAt alone has one.
        if (JSFunctionData* d = JS_FunctionData(f); d != nullptr && m.routine == F_String_CharAt)
            d->direct = Direct_String_CharAt;
    }
    // The first routine answers String(x) with a primitive, the last answers new String(x) with an
    // object.
    QVObjectBase* c = JS_CreateNativeFunction(F_String_Call, 1, F_String_Construct);
    JS_AddNativeMember(c, "fromCharCode", F_String_FromCharCode, 1, 0);
    JS_SetPrototypeSlot(c, sp, 0);
    JS_AddObjectProperty(sp, "constructor", c, 0);
    JS_AddGlobal("String", c, 0);
}
