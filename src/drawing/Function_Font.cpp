// The font rows of the "Resource.." family, handed over to the family's table by name.
#include "drawing/Function_Font.h"

#include "drawing/Font_Main.h"
#include "drawing/Sprite_Class.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <iterator>

namespace {

using Builtin = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

// Shorthand for converting argument i to an integer; the built-ins below use it for indices and
// the other whole-number arguments.
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }

// Accepts the call and does nothing: the arguments are not read and the result keeps whatever the
// caller put there.
void F_FontSetCacheSize(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Written as 1 or 0 because the result is stored as a real.
void F_FontExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, Font_Exists(I(a, 0)) ? 1 : 0); }

// Serves two rows of the table, font_name and font_get_name, so a change here shows under both
// names.
void F_FontGetName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetString(r, Font_GetName(I(a, 0))); }

// Reads the name held by the font object itself, whereas F_FontGetName asks by index. A missing
// font takes the literal instead of being dereferenced.
void F_FontGetFontName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CFontZT* f = Font_Get(I(a, 0));
    RValue_SetString(r, f != nullptr ? f->GetName() : "");
}

// The property getters: the value of a font, or `missing` when there is none.
template <int32_t (*Get)(const CFontZT&), int32_t missing>
void Property(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The accessor and the fallback are template parameters, so an instantiation is an ordinary
    // function whose address fits the table. For a missing font, Property<SizeOf, 0> answers 0 and
    // Property<FirstOf, -1> answers -1. With a fallback of 0, a missing font and a font that is
    // not bold give the same answer.
    const CFontZT* f = Font_Get(I(a, 0));
    RValue_SetReal(r, f != nullptr ? Get(*f) : missing);
}
int32_t SizeOf(const CFontZT& f) { return f.size; }
// Property expects an int32_t accessor, so the flag is turned into 1 or 0 here.
int32_t BoldOf(const CFontZT& f) { return f.bold ? 1 : 0; }
int32_t ItalicOf(const CFontZT& f) { return f.italic ? 1 : 0; }
int32_t FirstOf(const CFontZT& f) { return f.first; }
int32_t LastOf(const CFontZT& f) { return f.last; }

void F_FontAdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Passes on the number Font_Add returns, unlike F_FontReplace, which reduces its outcome to 1
    // or 0.
    RValue_SetReal(r, Font_Add(Argument_GetString(a, 0), I(a, 1), Argument_GetBool(a, 2), Argument_GetBool(a, 3),
                               I(a, 4), I(a, 5)));
}

void F_FontReplace(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Checked before the other arguments are converted. Code_Error can hand control back, so the
    // return is what stops the replacement; the result stays unwritten on this path.
    if (!Font_Exists(I(a, 0))) {
        Code_Error("Trying to replace non-existing font.", false);
        return;
    }
    // The font index comes first, so the remaining arguments sit one place later than in
    // F_FontAdd: the string is argument 1 here and argument 0 there.
    RValue_SetReal(r, Font_Replace(I(a, 0), Argument_GetString(a, 1), I(a, 2), Argument_GetBool(a, 3),
                                   Argument_GetBool(a, 4), I(a, 5), I(a, 6))
                          ? 1
                          : 0);
}

void F_FontAddSprite(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // A refused sprite gives -1 as well as the message, so a script that goes on can tell it from
    // a new font.
    if (!Sprite_Exists(I(a, 0))) {
        Code_Error("Trying to create font from non-existing sprite.", false);
        RValue_SetReal(r, -1);
        return;
    }
    RValue_SetReal(r, Font_AddSprite(I(a, 0), I(a, 1), Argument_GetBool(a, 2), I(a, 3)));
}

void F_FontAddSpriteExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (!Sprite_Exists(I(a, 0))) {
        Code_Error("Trying to create font from non-existing sprite.", false);
        RValue_SetReal(r, -1);
        return;
    }
    // Differs from F_FontAddSprite in argument 1, which is read as text here and as an integer
    // there.
    RValue_SetReal(r, Font_AddSpriteExt(I(a, 0), Argument_GetString(a, 1), Argument_GetBool(a, 2), I(a, 3)));
}

// The checks of both sprite replacements: a missing sprite refuses; a missing font is reported
// and the replacement is still made (an emptied slot inside the list takes the new font).
bool SpriteReplacementAllowed(RValue* a) {
    // The sprite is argument 1 and the font argument 0, the reverse of what the font_add_sprite
    // rows might suggest, where the sprite comes first.
    if (!Sprite_Exists(I(a, 1))) {
        Code_Error("Trying to replace font from non-existing sprite.", false);
        return false;
    }
    if (!Font_Exists(I(a, 0))) Code_Error("Trying to replace non-existing font.", false);
    return true;
}

void F_FontReplaceSprite(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // On refusal the message has already been given and the result is left as the caller set it.
    if (!SpriteReplacementAllowed(a)) return;
    RValue_SetReal(r, Font_ReplaceSprite(I(a, 0), I(a, 1), I(a, 2), Argument_GetBool(a, 3), I(a, 4)) ? 1 : 0);
}

void F_FontReplaceSpriteExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (!SpriteReplacementAllowed(a)) return;
    RValue_SetReal(r, Font_ReplaceSpriteExt(I(a, 0), I(a, 1), Argument_GetString(a, 2), Argument_GetBool(a, 3), I(a, 4))
                          ? 1
                          : 0);
}

void F_FontDelete(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Font_Delete reports a missing font through its return value, so no separate existence check
    // is made. The result is written on success only.
    if (!Font_Delete(I(a, 0))) {
        Code_Error("Trying to delete non-existing font.", false);
        return;
    }
    RValue_SetReal(r, 1);
}

// Pairs script names with routines. The array has static storage, so the address handed out by
// Font_ResourceRoutines stays valid for the whole run.
const ResourceRoutine kRoutines[] = {
    {"font_set_cache_size", F_FontSetCacheSize},
    {"font_name", F_FontGetName},
    {"font_exists", F_FontExists},
    {"font_get_name", F_FontGetName},
    {"font_get_fontname", F_FontGetFontName},
    {"font_get_size", Property<SizeOf, 0>},
    {"font_get_bold", Property<BoldOf, 0>},
    {"font_get_italic", Property<ItalicOf, 0>},
    {"font_get_first", Property<FirstOf, -1>},
    {"font_get_last", Property<LastOf, -1>},
    {"font_add", F_FontAdd},
    {"font_replace", F_FontReplace},
    {"font_add_sprite", F_FontAddSprite},
    {"font_add_sprite_ext", F_FontAddSpriteExt},
    {"font_replace_sprite", F_FontReplaceSprite},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt},
    {"font_delete", F_FontDelete},
};
// Stops the build when a row is added or lost without the count being changed along with it.
static_assert(std::size(kRoutines) == 17, "17 font built-ins");

}  // namespace

// The one way out of the unnamed namespace above: callers reach the routines through this table,
// not by their C++ names.
ResourceRoutineSet Font_ResourceRoutines() { return {kRoutines, std::size(kRoutines)}; }
