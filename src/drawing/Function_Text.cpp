// The text built-ins of the graphics family: the font and alignments, measuring, and the
// draw_text family. The value to draw may be of any kind; it is drawn as its text form.
#include "drawing/Function_Text.h"

#include "drawing/Text_Draw.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/RValue.h"

namespace {

// The text form of a value to draw, in a buffer owned for the call's duration (strings are
// used as they are: the layer splits a copy).
class DrawnText {
public:
    // A string value is borrowed: m_text points at the value's own characters and nothing is
    // allocated. Any other kind is converted into m_base, which this object then owns. Because of
    // the borrowed case, the value must outlive this object.
    explicit DrawnText(const RValue* v) {
        if (RValue_IsString(v)) {
            m_text = RValue_GetString(v);
            return;
        }
        int32_t capacity = 0;
        char* cursor = nullptr;
        // The buffer starts as null with capacity 0, so RValue_ToText has to supply the storage
        // through the pointers it is given. m_text is therefore taken from m_base only after the
        // call.
        RValue_ToText(&cursor, &m_base, &capacity, v);
        m_text = m_base;
    }
    // For a string m_base is still null, so the value's own characters are never handed to
    // MEM_FREE.
    ~DrawnText() { MEM_FREE(m_base); }
    // A copy would hold the same m_base, and both destructors would free it.
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;
    // A null text becomes "", so the drawing layer always receives a valid pointer.
    const char* Get() const { return m_text != nullptr ? m_text : ""; }

private:
    char* m_base = nullptr;
    const char* m_text = nullptr;
};

float F(const RValue* a, int32_t i) { return Argument_GetFloat(a, i); }
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }

}  // namespace

void F_DrawSetFont(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Text_SetFont(I(args, 0)); }
void F_DrawSetHAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Text_SetHAlign(I(args, 0)); }
void F_DrawSetVAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Text_SetVAlign(I(args, 0)); }

void F_StringWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The -1 stands where F_StringWidthExt passes its argument 2. The text is read with
    // Argument_GetString, not converted through DrawnText as in the draw routines.
    RValue_SetReal(result, Text_StringWidth(Argument_GetString(args, 0), -1));
}

void F_StringHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Text_StringHeight(Argument_GetString(args, 0), -1, -1));
}

void F_StringWidthExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Argument 1 is not read here; only F_StringHeightExt passes it on.
    RValue_SetReal(result, Text_StringWidth(Argument_GetString(args, 0), I(args, 2)));
}

void F_StringHeightExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Text_StringHeight(Argument_GetString(args, 0), I(args, 1), I(args, 2)));
}

void F_DrawText(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The named local keeps the converted text alive until the routine returns, so the pointer
    // from Get() stays valid throughout the draw call.
    const DrawnText t(&args[2]);
    Text_Draw(F(args, 0), F(args, 1), t.Get(), -1, -1);
}

void F_DrawTextExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    Text_Draw(F(args, 0), F(args, 1), t.Get(), I(args, 3), I(args, 4));
}

void F_DrawTextTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    Text_DrawTransformed(F(args, 0), F(args, 1), t.Get(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}

void F_DrawTextExtTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    Text_DrawTransformed(F(args, 0), F(args, 1), t.Get(), I(args, 3), I(args, 4), F(args, 5), F(args, 6), F(args, 7));
}

void F_DrawTextColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    // Both layout numbers are -1, so the four colours start at argument 3 and the closing float is
    // argument 7.
    Text_DrawColour(F(args, 0), F(args, 1), t.Get(), -1, -1, I(args, 3), I(args, 4), I(args, 5), I(args, 6),
                    F(args, 7));
}

void F_DrawTextTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    Text_DrawTransformedColour(F(args, 0), F(args, 1), t.Get(), -1, -1, F(args, 3), F(args, 4), F(args, 5),
                               I(args, 6), I(args, 7), I(args, 8), I(args, 9), F(args, 10));
}

void F_DrawTextExtColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    Text_DrawColour(F(args, 0), F(args, 1), t.Get(), I(args, 3), I(args, 4), I(args, 5), I(args, 6), I(args, 7),
                    I(args, 8), F(args, 9));
}

void F_DrawTextExtTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const DrawnText t(&args[2]);
    // The two layout integers at 3 and 4 shift the rest by two against
    // F_DrawTextTransformedColour: the transform moves from 3-5 to 5-7, the colours from 6-9 to
    // 8-11 and the last float from 10 to 12.
    Text_DrawTransformedColour(F(args, 0), F(args, 1), t.Get(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                               F(args, 7), I(args, 8), I(args, 9), I(args, 10), I(args, 11), F(args, 12));
}
