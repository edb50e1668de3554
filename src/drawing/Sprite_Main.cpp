// The sprite list and the sprite chunk.
#include "drawing/Sprite_Class.h"

#include "foundation/GameFile_Reader.h"
#include "runner/Instance_StepStart.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Keeps the sprites in one vector of owned pointers, where a sprite's index is its position and a
// null entry is an empty slot. Loading fills the vector from the chunk, additions at run time
// append to it, and deletion leaves a null so that the indices after it stay put. Before frames
// come, change or go, these functions tell the instances, while the old sprites still exist.
std::vector<CSprite*> s_sprites;
}  // namespace

bool Sprite_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    Sprite_Clear();
    CChunkReader cr(file, chunk);
    int32_t n = 0;
    if (!cr.I32(0, n, "sprite count")) return false;
    // The offset table must fit the chunk before the vector is sized, so a count of -1 fails here
    // and never reaches the allocation.
    if (n < 0 || !cr.Has(4, 4ull * static_cast<uint64_t>(n))) return cr.Fail(0, "%d sprites do not fit the chunk", n);
    s_sprites.assign(static_cast<size_t>(n), nullptr);
    const CFileRecord list = cr.Payload();
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t field = 4 + 4ull * static_cast<uint64_t>(i);
        // A zero offset marks an absent sprite; its slot stays null, so later sprites keep their
        // indices.
        if (list.U32(field) == 0) continue;
        CFileRecord rec;
        if (!cr.Follow(list, field, 60, "sprite record", rec)) return false;
        const char* name = nullptr;
        if (!cr.Text(rec, 0, &name, "sprite name")) return false;
        CSprite* s = new CSprite;
        if (!s->LoadFromChunk(cr, rec)) {
            delete s;
            return false;
        }
        s->name = name != nullptr ? name : "";
        s->index = i;
        s_sprites[i] = s;
    }
    return true;
}

void Sprite_Clear() {
    // The sprites that come next (another game's among them) may stand at the same indices.
    Instances_ForgetSpriteFrames();
    for (CSprite* s : s_sprites) delete s;
    s_sprites.clear();
}

int32_t Sprite_Count() { return static_cast<int32_t>(s_sprites.size()); }

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

CSprite* Sprite_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(s_sprites.size()) ? s_sprites[index] : nullptr;
}

const char* Sprite_GetName(int32_t index) {
    const CSprite* s = Sprite_Get(index);
    return s != nullptr ? s->name.c_str() : "<undefined>";
}

int32_t Sprite_New() {
    // A new index may be one that an instance shows already, without frames so far.
    Instances_BeforeSpriteFramesChange();
    const int32_t index = static_cast<int32_t>(s_sprites.size());
    CSprite* s = new CSprite;
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    s->name = name;
    s->index = index;
    s_sprites.push_back(s);
    return index;
}

// Undoes Sprite_New: the list shrinks and the index is given out again, whereas Sprite_Delete
// keeps the slot.
void Sprite_RemoveLast() {
    if (s_sprites.empty()) return;
    Instances_BeforeSpriteFramesChange();
    delete s_sprites.back();
    s_sprites.pop_back();
}

// Fills a null slot but never lengthens the list. A sprite made here gets its name and index from
// the caller.
CSprite* Sprite_GetOrMake(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_sprites.size())) return nullptr;
    if (s_sprites[index] == nullptr) {
        Instances_BeforeSpriteFramesChange();
        s_sprites[index] = new CSprite;
    }
    return s_sprites[index];
}

bool Sprite_Delete(int32_t index) {
    CSprite* s = Sprite_Get(index);
    if (s == nullptr) return false;
    Instances_BeforeSpriteFramesChange();
    s->FreeTextures();
    delete s;
    s_sprites[index] = nullptr;
    return true;
}
