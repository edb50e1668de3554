// The background rows of the "Resource.." family, handed over to the family's table by name.
#include "drawing/Function_ImageResource.h"

#include "drawing/Background_Class.h"
#include "foundation/Console.h"
#include "graphics/Bitmap.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Image_PNGWrite.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Carries out the script built-ins that query, create, load, replace, copy, save and prefetch
// backgrounds. A routine reads its arguments by position, calls the background records and writes
// a number or string into the result slot. The four that build an image from a colour, a gradient
// or a grab share one path: check the memory budget, make a record, fill it, then let Answer
// decide between its index and -1. That path needs the new record to stay the last one until
// Answer has run. The routines leave through a name table that the family picks up at the end.
int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
bool B(const RValue* a, int32_t i) { return Argument_GetBool(a, i); }
void Real(RValue* r, double v) { RValue_SetReal(r, v); }

// The getter is a template argument, so each property becomes a plain function with the built-in
// signature and can sit in the table. A missing background reads as -1.
template <int32_t (*Get)(const CBackground&)>
void Property(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CBackground* b = Background_Get(I(a, 0));
    Real(r, b != nullptr ? Get(*b) : -1);
}
int32_t WidthOf(const CBackground& b) { return b.GetWidth(); }
int32_t HeightOf(const CBackground& b) { return b.GetHeight(); }
// The yes/no getters give 1 or 0, which keeps them apart from the -1 of a missing background.
int32_t TransparentOf(const CBackground& b) { return b.GetTransparent() ? 1 : 0; }
int32_t SmoothOf(const CBackground& b) { return b.GetSmooth() ? 1 : 0; }
int32_t PreloadOf(const CBackground& b) { return b.GetPreload() ? 1 : 0; }

void F_BackgroundExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    Real(r, Background_Exists(I(a, 0)) ? 1 : 0);
}
void F_BackgroundGetName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue_SetString(r, Background_GetName(I(a, 0)));
}
// Keeps two names callable: they log a line and answer -1 without raising a script error.
void F_Unsupported(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("unsupported function\n");
    Real(r, -1);
}

// Writes no result, and does nothing when either background is missing.
void F_BackgroundSetAlphaFromBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    CBackground* to = Background_Get(I(a, 0));
    const CBackground* from = Background_Get(I(a, 1));
    if (to != nullptr && from != nullptr) to->SetAlphaFromBackground(*from);
}

// The optional preload argument at `at`: read when given, else true.
bool PreloadArg(const RValue* a, int32_t argc, int32_t at) { return argc > at ? B(a, at) : true; }

// Whether a new image of w x h (capped at the texture limit, as the record caps it) and the
// working copy of a grab of grabBytes fit the memory budget; reported when not.
bool Fits(int32_t w, int32_t h, int64_t grabBytes = 0) {
    const int32_t limit = Graphics_GetMaxTextureSize();
    // A limit of 0 or less means no cap. With a limit of 2048, a request for 4000 x 100 is
    // budgeted as 2048 x 100, while grabBytes still counts the uncapped grab.
    if (limit > 0) {
        w = std::min(w, limit);
        h = std::min(h, limit);
    }
    return Background_FitsBudget(w, h, grabBytes);
}

// Four bytes a pixel, with negative sides counted as 0. The first factor is widened before
// multiplying: 70000 x 70000 needs 19,600,000,000 bytes, far beyond 32 bits.
int64_t GrabBytes(int32_t w, int32_t h) { return int64_t(std::max(w, 0)) * std::max(h, 0) * 4; }

// The new record's answer: its index, or -1 (no slot left) when the memory budget refused its
// image part way.
void Answer(RValue* r, int32_t index) {
    CBackground* b = Background_Get(index);
    if (b == nullptr || !b->PixelsRefused()) {
        Real(r, index);
        return;
    }
    // The size is read for the report before the record goes, since b must not be used after the
    // removal. The removal goes by position and not by index, so it relies on this record being
    // the newest.
    Background_ReportBudget(b->GetWidth(), b->GetHeight());
    Background_RemoveLast();
    Real(r, -1);
}

// The result starts at -1, so a refused budget can simply return.
void F_BackgroundCreateColour(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    Real(r, -1);
    if (!Fits(I(a, 0), I(a, 1))) return;
    const int32_t index = Background_New();
    Background_Get(index)->CreateColour(I(a, 0), I(a, 1), I(a, 2), PreloadArg(a, argc, 3));
    Answer(r, index);
}

// Same path as the plain colour; arguments 2 to 4 go through as integers and preload moves to the
// sixth place.
void F_BackgroundCreateGradient(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    Real(r, -1);
    if (!Fits(I(a, 0), I(a, 1))) return;
    const int32_t index = Background_New();
    Background_Get(index)->CreateGradient(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), PreloadArg(a, argc, 5));
    Answer(r, index);
}

// A side above the texture limit is capped by the record; the grab itself is kept in bounds.
void FromGrab(CBackground* b, TBitmap* grab, bool removeBackground, bool smooth, bool preload, bool opaque) {
    // Without a grab the record stays as Background_New made it. The caller keeps ownership of the
    // grab and frees it after this call.
    if (grab != nullptr) b->CreateFromBitmap(grab, removeBackground, smooth, preload, !opaque);
}

void F_BackgroundCreateFromScreen(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    // The count is tested first, so the size arguments are read only for the two forms that take a
    // grab.
    if ((argc == 6 || argc == 7) && !Fits(I(a, 2), I(a, 3), GrabBytes(I(a, 2), I(a, 3)))) {
        Real(r, -1);
        return;
    }
    const int32_t index = Background_New();
    Real(r, index);
    // Any other argument count ends here, with the index of the still unfilled record as the
    // answer.
    if (argc != 6 && argc != 7) return;
    std::unique_ptr<TBitmap> grab(Image_GrabScreenRect(I(a, 0), I(a, 1), I(a, 2), I(a, 3)));
    CBackground* b = Background_Get(index);
    // The six-argument form has no preload argument and passes false; it counts as opaque unless
    // the background is to be removed. The seven-argument form reads preload and is never opaque.
    if (argc == 6)
        FromGrab(b, grab.get(), B(a, 4), B(a, 5), false, !B(a, 4));
    else
        FromGrab(b, grab.get(), B(a, 4), B(a, 5), B(a, 6), false);
    Answer(r, index);
}

// The extra leading argument shifts width and height to 3 and 4. Preload is the optional eighth
// argument, and the image is opaque unless argument 5 asks for background removal.
void F_BackgroundCreateFromSurface(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    if (!Fits(I(a, 3), I(a, 4), GrabBytes(I(a, 3), I(a, 4)))) {
        Real(r, -1);
        return;
    }
    const int32_t index = Background_New();
    std::unique_ptr<TBitmap> grab(Image_SurfaceToBitmap(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4)));
    FromGrab(Background_Get(index), grab.get(), B(a, 5), B(a, 6), PreloadArg(a, argc, 7), !B(a, 5));
    Answer(r, index);
}

void F_BackgroundAdd(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    Real(r, Background_Add(Argument_GetString(a, 0), B(a, 1), B(a, 2), PreloadArg(a, argc, 3)));
}

void F_BackgroundAddAlpha(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    Real(r, Background_AddAlpha(Argument_GetString(a, 0), B(a, 1)));
}

void F_BackgroundReplace(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    // Existence is tested first, so a wrong index raises a script error and leaves the result
    // unwritten, while a replacement that fails answers 0.
    if (!Background_Exists(I(a, 0))) {
        Code_Error("Trying to replace non-existing background.", false);
        return;
    }
    Real(r, Background_Replace(I(a, 0), Argument_GetString(a, 1), B(a, 2), B(a, 3), PreloadArg(a, argc, 4)) ? 1 : 0);
}

void F_BackgroundReplaceAlpha(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    if (!Background_Exists(I(a, 0))) {
        Code_Error("Trying to replace non-existing background.", false);
        return;
    }
    Real(r, Background_ReplaceAlpha(I(a, 0), Argument_GetString(a, 1), B(a, 2)) ? 1 : 0);
}

void F_BackgroundDelete(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // No separate existence test: a false from the delete itself is reported as a missing
    // background.
    if (!Background_Delete(I(a, 0))) {
        Code_Error("Trying to delete non-existing background.", false);
        return;
    }
    Real(r, 1);
}

void F_BackgroundDuplicate(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    Real(r, -1);
    // The budget applies only when the source exists. A missing source goes on to the duplicate
    // call, whose -1 raises the error below; a refused budget leaves quietly with -1.
    if (const CBackground* b = Background_Get(I(a, 0)); b != nullptr && !Fits(b->GetWidth(), b->GetHeight())) return;
    const int32_t index = Background_Duplicate(I(a, 0));
    if (index == -1) Code_Error("Trying to duplicate non-existing background.", false);
    Real(r, index < 0 ? -1 : index);
}

void F_BackgroundAssign(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Assigning a background to itself skips the budget check. A refusal returns before the target
    // is touched and leaves the result unwritten.
    if (const CBackground* from = Background_Get(I(a, 1));
        from != nullptr && I(a, 0) != I(a, 1) && !Fits(from->GetWidth(), from->GetHeight()))
        return;
    if (!Background_Assign(I(a, 0), I(a, 1))) {
        Code_Error("Error assigning a background.", false);
        return;
    }
    Real(r, 1);
}

void F_BackgroundSave(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
    const CBackground* b = Background_Get(I(a, 0));
    const char* file = Argument_GetString(a, 1);
    if (b == nullptr || file == nullptr || file[0] == '\0') {
        Code_Error("Trying to save non-existing background bitmap.", false);
        return;
    }
    // The converted image belongs to this routine. A record without a bitmap gives null here and
    // ends in the log line below, not in a script error.
    std::unique_ptr<TBitmap> image(b->bitmap != nullptr ? b->bitmap->ToTBitmap32() : nullptr);
    uint8_t* row0 = nullptr;
    int32_t stride = 0;
    if (image == nullptr || image->Lock(0, &row0, &stride) == nullptr) {
        g_pRunnerLog->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(file, row0, image->GetWidth(), image->GetHeight());
    // Unlocked before the image is freed at the end of the scope.
    image->Unlock(row0);
}

void Prefetch(const CBackground& b) {
    // A background with a texture page entry is drawn from that page's texture, so the page is
    // fetched; otherwise its own texture is. An index without a texture object is skipped.
    const int32_t texture = b.entry != nullptr ? b.entry->texture : b.texture;
    if (TextureObject* o = Texture_GetObject(texture)) Texture_Prefetch(o);
}

void F_BackgroundPrefetch(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    const CBackground* b = Background_Get(I(a, 0));
    if (b == nullptr)
        g_pRunnerLog->Output("background_prefetch: Background id %d not found\n", I(a, 0));
    else
        Prefetch(*b);
    // An unknown background is only logged; the answer is 0 either way.
    Real(r, 0);
}

void F_BackgroundPrefetchMulti(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The callback returns true for an unknown index too, after logging it. The -1 below comes
    // only from the array walk itself reporting failure.
    const bool ok = Image_ForEachArrayIndex(a, "background_prefetch_multi", "sprite", [](int32_t index) {
        if (const CBackground* b = Background_Get(index))
            Prefetch(*b);
        else
            g_pRunnerLog->Output("background_prefetch_multi: Background id %d not found\n", index);
        return true;
    });
    Real(r, ok ? 0 : -1);
}

// Matched by name. The two spellings of colour share a routine, as do background_name and
// background_get_name.
const ResourceRoutine kRoutines[] = {
    {"background_name", F_BackgroundGetName},
    {"background_exists", F_BackgroundExists},
    {"background_get_name", F_BackgroundGetName},
    {"background_get_width", Property<WidthOf>},
    {"background_get_height", Property<HeightOf>},
    {"background_get_transparent", Property<TransparentOf>},
    {"background_get_smooth", Property<SmoothOf>},
    {"background_get_preload", Property<PreloadOf>},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground},
    {"background_create_color", F_BackgroundCreateColour},
    {"background_create_colour", F_BackgroundCreateColour},
    {"background_replace", F_BackgroundReplace},
    {"background_create_from_screen", F_BackgroundCreateFromScreen},
    {"background_create_from_surface", F_BackgroundCreateFromSurface},
    {"background_create_gradient", F_BackgroundCreateGradient},
    {"background_add", F_BackgroundAdd},
    {"background_add_alpha", F_BackgroundAddAlpha},
    {"background_add_background", F_Unsupported},
    {"background_replace_alpha", F_BackgroundReplaceAlpha},
    {"background_replace_background", F_Unsupported},
    {"background_delete", F_BackgroundDelete},
    {"background_duplicate", F_BackgroundDuplicate},
    {"background_assign", F_BackgroundAssign},
    {"background_save", F_BackgroundSave},
    {"background_prefetch", F_BackgroundPrefetch},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti},
};

}  // namespace

// The table has static lifetime, so the pointer handed out stays valid, and the count follows the
// rows by itself.
ResourceRoutineSet Background_ResourceRoutines() { return {kRoutines, std::size(kRoutines)}; }
