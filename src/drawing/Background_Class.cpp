/*
 * Keeps the list of backgrounds, fills it from the game file's chunk and draws them. A record
 * takes its picture either from a texture-page entry inside the file's block or from a bitmap and
 * texture of its own, and each draw call picks the entry first. Scripts reach records by slot
 * index, so a deleted background leaves its slot behind empty instead of moving the later ones.
 * Code that makes pixels checks Background_FitsBudget beforehand and PixelsRefused afterwards.
 */
#include "drawing/Background_Class.h"

#include "foundation/Console.h"
#include "foundation/GameFile_Reader.h"
#include "foundation/MemoryBudget.h"
#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "vm/Code_Error.h"

#include <cstdio>
#include <vector>

namespace {

// The slot owns its record through a plain pointer, so whoever drops a slot must delete the record
// first. A null record marks an empty slot.
struct BackgroundSlot {
    CBackground* record = nullptr;
    std::string name;
};
std::vector<BackgroundSlot> s_backgrounds;

// A background record of the chunk: its name, three flags and its page entry.
enum BackgroundRecord : uint32_t {
    // Byte offsets within a record: five 4-byte fields, 20 bytes in all. The name and the page
    // entry are references to follow, and a page entry of 0 means the background has none.
    kName = 0,
    kTransparent = 4,
    kSmooth = 8,
    kPreload = 12,
    kPageEntry = 16,
    kRecordSize = 20,
};
// The bounding size of a texture-page entry.
constexpr uint32_t kEntryBoundWidth = 16;
constexpr uint32_t kEntryBoundHeight = 18;

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 3.14159265358979 / 180.0); }

void Failed() { g_pRunnerLog->Output("Error attempting to draw background\n"); }

}  // namespace

CBackground::~CBackground() { Reset(); }

// The entry is only forgotten, never freed, because it points into the game file's block.
void CBackground::Reset() {
    delete bitmap;
    bitmap = nullptr;
    if (texture >= 0) Texture_Free(texture);
    texture = -1;
    textureRefused = false;
    entry = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
}

int64_t CBackground::GetTexture() const { return entry != nullptr ? TPageEntry_Handle(entry) : texture; }

// The refusal is noted before negative results are folded into -1; afterwards PixelsRefused could
// not tell a refused texture from a missing one.
void CBackground::CreateTexture() {
    if (texture >= 0) Texture_Free(texture);
    texture = bitmap != nullptr ? Texture_CreateFromBitmap32(bitmap) : -1;
    textureRefused = texture == kTextureRefused;
    if (texture < 0) texture = -1;
    if (texture >= 0 && preload) Texture_Preload(texture);
}

// False without an own bitmap, so a background drawn from its page entry never counts as refused.
bool CBackground::PixelsRefused() const { return bitmap != nullptr && (!bitmap->IsValid() || textureRefused); }

void Background_ReportBudget(int32_t width, int32_t height) {
    char message[160];
    std::snprintf(message, sizeof message, "Out of memory: a background of %d x %d does not fit the memory budget of %lld bytes",
                  width, height, static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

// Counts 4 bytes a pixel for the bitmap plus the texture's share: 256 x 256 needs 262144 bytes
// before the texture and moreBytes are added. The product is taken in 64 bits so large sides
// cannot overflow. A side below 1 passes, as there are no pixels to pay for.
bool Background_FitsBudget(int32_t width, int32_t height, int64_t moreBytes) {
    if (width < 1 || height < 1) return true;
    const int64_t bytes = int64_t(width) * height * 4 + Texture_BudgetBytes(width, height, false) + moreBytes;
    if (MemoryBudget_Fits(bytes)) return true;
    Background_ReportBudget(width, height);
    return false;
}

void CBackground::Draw(float x, float y) {
    const bool ok = entry != nullptr ? TPageEntry_Draw(entry, x, y) : Texture_Draw(texture, x, y);
    if (!ok) Failed();
}

void CBackground::DrawExt(float x, float y, float xs, float ys, float angle, int32_t colour, float alpha) {
    const float a = Radians(angle);
    const bool ok = entry != nullptr ? TPageEntry_DrawExt(entry, 0, 0, x, y, xs, ys, a, colour, alpha)
                                     : Texture_DrawExt(texture, 0, 0, x, y, xs, ys, a, colour, alpha);
    if (!ok) Failed();
}

// Turns a target size into scales: a 64-wide background drawn 160 wide gets 2.5. An empty record
// has size 0 and returns here, which avoids the division by zero and logs no error.
void CBackground::DrawStretched(float x, float y, float w, float h, int32_t colour, float alpha) {
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    const float xs = static_cast<float>(static_cast<double>(w) / width);
    const float ys = static_cast<float>(static_cast<double>(h) / height);
    const bool ok = entry != nullptr ? TPageEntry_DrawExt(entry, 0, 0, x, y, xs, ys, 0, colour, alpha)
                                     : Texture_DrawExt(texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!ok) Failed();
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys,
                           int32_t colour, float alpha) {
    const bool ok = entry != nullptr ? TPageEntry_DrawPart(entry, left, top, w, h, x, y, xs, ys, 0, colour, alpha)
                                     : Texture_DrawPart(texture, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    if (!ok) Failed();
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys,
                              float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    const float a = Radians(angle);
    const bool ok = entry != nullptr
                        ? TPageEntry_DrawGeneral(entry, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha)
                        : Texture_DrawGeneral(texture, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    if (!ok) Failed();
}

void CBackground::DrawTiled(float x, float y, float xs, float ys, bool tileX, bool tileY, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, int32_t colour, float alpha) {
    const bool ok = entry != nullptr ? TPageEntry_DrawTiled(entry, 0, 0, x, y, xs, ys, tileX, tileY, colour, alpha)
                                     : Texture_DrawTiled(texture, 0, 0, x, y, xs, ys, tileX, tileY, areaLeft, areaTop,
                                                         areaWidth, areaHeight, colour, alpha);
    if (!ok) Failed();
}

void Background_Clear() {
    for (BackgroundSlot& slot : s_backgrounds) delete slot.record;
    s_backgrounds.clear();
}

bool Background_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    Background_Clear();
    CChunkReader cr(file, chunk);
    uint32_t n = 0;
    if (!cr.U32(0, n, "background count")) return false;
    // The offset table follows the 4-byte count, so with 3 backgrounds the offsets sit at 4, 8 and
    // 12. The 64-bit product keeps a huge count from wrapping past this check, which comes before
    // the slots are allocated.
    if (!cr.Has(4, 4ull * n)) return cr.Fail(0, "%u backgrounds do not fit the chunk", n);
    // Page entries are rewritten in place by the texture chunk's loader: the background keeps a
    // pointer into the file's own block (none when the file is read-only).
    CPatchableBlock whole;
    file.PatchableTail(0, whole);
    std::vector<BackgroundSlot> slots(n);
    const CFileRecord table = cr.Payload();
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; ++i) {
        // An offset of 0 leaves the slot empty but still uses up its index.
        if (table.U32(4ull + 4ull * i) == 0) continue;
        CFileRecord rec, entry;
        const char* name = nullptr;
        ok = cr.Follow(table, 4ull + 4ull * i, kRecordSize, "background record", rec) &&
             cr.Text(rec, kName, &name, "background name");
        if (!ok) break;
        CBackground* b = new CBackground;
        // Stored in its slot at once, so a failure further down still finds the record and frees
        // it.
        slots[i].record = b;
        slots[i].name = name != nullptr ? name : "";
        b->transparent = rec.U32(kTransparent) != 0;
        b->smooth = rec.U32(kSmooth) != 0;
        b->preload = rec.U32(kPreload) != 0;
        if (rec.U32(kPageEntry) == 0) continue;
        ok = cr.Follow(rec, kPageEntry, sizeof(TPageEntry), "background page entry", entry);
        if (!ok) break;
        // The size comes from the checked reader and not through this pointer, so it is set even
        // when the pointer is null.
        b->entry = reinterpret_cast<TPageEntry*>(whole.Bytes(entry.Offset(), sizeof(TPageEntry)));
        b->width = entry.I16(kEntryBoundWidth);
        b->height = entry.I16(kEntryBoundHeight);
    }
    // Swapped in even after a failure, so that Background_Clear frees the records made so far and
    // the list ends up empty.
    s_backgrounds.swap(slots);
    for (BackgroundSlot& slot : slots) delete slot.record;
    if (!ok) Background_Clear();
    return ok;
}

int32_t Background_Count() { return static_cast<int32_t>(s_backgrounds.size()); }

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

// Null means out of range or an empty slot alike. The record itself stays put when the list grows,
// since slots hold only pointers.
CBackground* Background_Get(int32_t index) {
    return index >= 0 && index < Background_Count() ? s_backgrounds[static_cast<size_t>(index)].record : nullptr;
}

// The returned text belongs to the slot: it may go stale once the slot is emptied or the list
// grows.
const char* Background_GetName(int32_t index) {
    return Background_Exists(index) ? s_backgrounds[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

// Scans from slot 0, so the lowest index wins when names repeat; case matters.
int32_t Background_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        if (s_backgrounds[i].record != nullptr && s_backgrounds[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Always appends and never reuses a deleted slot: with 5 slots the new index is 5, named
// "__newbackground5".
int32_t Background_New() {
    const int32_t index = Background_Count();
    char name[64];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    s_backgrounds.push_back({new CBackground, name});
    return index;
}

// The slot stays in the list so that higher indices keep their meaning.
bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    BackgroundSlot& slot = s_backgrounds[static_cast<size_t>(index)];
    delete slot.record;
    slot.record = nullptr;
    slot.name.clear();
    return true;
}

// A record made here gets no new name: a slot emptied by Background_Delete keeps its cleared one.
CBackground* Background_GetOrMake(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    BackgroundSlot& slot = s_backgrounds[static_cast<size_t>(index)];
    if (slot.record == nullptr) slot.record = new CBackground;
    return slot.record;
}

// Undoes a Background_New whose image was refused. It must run before another slot is appended, or
// it would drop the wrong one.
void Background_RemoveLast() {
    if (s_backgrounds.empty()) return;
    delete s_backgrounds.back().record;
    s_backgrounds.pop_back();
}
