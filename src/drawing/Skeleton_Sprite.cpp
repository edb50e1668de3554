// Skeleton sprites: loading their data from sprite records and files, the data's lists, and the
// drawing paths.
#include "drawing/Skeleton_Sprite.h"

#include "data/DS_Functions.h"
#include "data/DS_List.h"
#include "data/DS_Table.h"
#include "drawing/Image_Files.h"
#include "drawing/Room_Draw.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Text_Scramble.h"
#include "graphics/Texture_Table.h"
#include "runner/Instance.h"
#include "runner/Instance_Skeleton.h"
#include "runner/Room.h"
#include "vm/RValue.h"

#include <cmath>
#include <cstring>

namespace {

// The page of a sprite record, waiting for the atlas to ask for it; null when loading files.
struct PendingPage {
    // Borrowed from the sprite record, not owned: the bytes have to stay readable until the atlas
    // has been parsed, because the page texture is made during that call.
    const uint8_t* png = nullptr;
    size_t size = 0;
    // The page size as the record gives it. It is used in place of the decoded image's own size.
    int32_t width = 0, height = 0;
};

// A file of the game's: the save area first, then the bundle. A new tracked block, or null.
uint8_t* ReadGameFile(const char* name, int64_t* size) {
    // The bundle is also tried when the save area has the file but reading it gives null. The
    // caller owns the block and has to release it with MEM_FREE.
    void* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, size);
    if (data == nullptr && LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, size);
    return static_cast<uint8_t*>(data);
}

// Decodes PNG bytes and makes a texture of them at four bytes a pixel. Missing bytes or an
// undecodable image give -1. The size is written before the texture is made, so it can be filled
// in even when the result is -1; callers should test the texture, not the size.
int32_t TextureFromPng(const uint8_t* png, size_t size, int32_t* width, int32_t* height) {
    DecodedImage image;
    if (png == nullptr || size == 0 || !Image_DecodeData(png, size, true, &image)) return -1;
    if (width != nullptr) *width = image.width;
    if (height != nullptr) *height = image.height;
    const int32_t t = Texture_CreateFromPixels(image.width, image.height, image.pixels, image.width * image.height * 4);
    // Texture creation can report failure with other negative values; they are folded into -1, so
    // the rest of the code has one value for no texture.
    return t >= 0 ? t : -1;
}

// The atlas's callback for a page that needs its image. A pending page in user means the image
// came with the sprite record, and path is then ignored; otherwise path names a game file to read.
void CreatePageTexture(void* user, SkelAtlasPage& page, const char* path) {
    const PendingPage* pending = static_cast<const PendingPage*>(user);
    if (pending != nullptr && pending->png != nullptr) {
        page.texture = TextureFromPng(pending->png, pending->size, nullptr, nullptr);
        // The record's size is taken even if the PNG did not decode, so the page keeps its
        // dimensions without a texture.
        page.width = pending->width;
        page.height = pending->height;
        return;
    }
    int64_t size = 0;
    uint8_t* bytes = ReadGameFile(path, &size);
    // An unreadable image is not reported from here: the page simply keeps the texture and size it
    // had before the call.
    if (bytes == nullptr) return;
    int32_t w = 0, h = 0;
    page.texture = TextureFromPng(bytes, static_cast<size_t>(size), &w, &h);
    if (page.texture >= 0) {
        page.width = w;
        page.height = h;
    }
    MEM_FREE(bytes);
}

// Page textures go with the atlas, when the sprite and its last instance state let go.
void DisposePageTexture(void*, SkelAtlasPage& page) {
    // The user argument is left unused on purpose: for a record's sprite it pointed to a local of
    // LoadFromChunk, which is gone once loading ends, while pages can be disposed of much later.
    if (page.texture >= 0) Texture_Free(page.texture);
    // Marking the page empty keeps a second call from freeing the same texture again.
    page.texture = -1;
}

// Read afresh at each call, so a change of the room's speed changes the frame count of a loop from
// the next draw on.
float RoomSpeed() { return Run_Room != nullptr ? static_cast<float>(Run_Room->speed) : 30.0f; }

void AddString(CDS_List* list, const std::string& text) {
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text.c_str());
    list->Add(v);
    RValue_Release(&v);
}

// Null and the empty string both count as no name.
bool HasName(const char* name) { return name != nullptr && name[0] != '\0'; }

}  // namespace

// The shared end of both loaders: parses the atlas, which makes the page textures through host,
// then reads the skeleton against it. A failure leaves the sprite invalid with the reason in
// m_error; data from an earlier load is not kept.
bool CSkeletonSprite::Finish(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength,
                             const char* folder, const SkelAtlasHost& host) {
    // The old data points into the old atlas, so it has to go before the next line replaces that
    // atlas.
    m_data.reset();
    m_atlas = std::make_unique<CSkelAtlas>();
    if (!m_atlas->Parse(atlasText, atlasLength, folder, host, &m_error)) {
        m_atlas.reset();
        return false;
    }
    // Read into a local first: IsValid looks at m_data alone, so m_data may be set only when both
    // parts have been read.
    auto data = std::make_unique<CSkelData>();
    if (!data->Read(json, jsonLength, *m_atlas, &m_error)) {
        m_atlas.reset();
        return false;
    }
    m_data = std::move(data);
    return true;
}

bool CSkeletonSprite::LoadFromChunk(uint8_t* json, size_t jsonLength, uint8_t* atlas, size_t atlasLength,
                                    const uint8_t* png, size_t pngLength, int32_t pageWidth, int32_t pageHeight) {
    // Both texts are readable only between this pair of calls and the pair after Finish, which
    // turns them back. The buffers must therefore be writable, and no return may be added in
    // between.
    Text_Scramble(json, jsonLength);
    Text_Scramble(atlas, atlasLength);
    // Lives on the stack, which is enough because the atlas asks for its page images while Finish
    // runs.
    PendingPage pending{png, pngLength, pageWidth, pageHeight};
    SkelAtlasHost host{&pending, CreatePageTexture, DisposePageTexture};
    const bool ok = Finish(reinterpret_cast<const char*>(json), jsonLength, reinterpret_cast<const char*>(atlas),
                           atlasLength, "", host);
    // The record's bytes stay as the file has them, for a game that loads them again.
    Text_Scramble(json, jsonLength);
    Text_Scramble(atlas, atlasLength);
    return ok;
}

// Builds both file names from the path without its extension, so "a/hero.json" reads
// "a/hero.atlas" and "a/hero.json". The path must not be null. If either file cannot be read,
// Finish is not reached and data loaded earlier stays in place.
bool CSkeletonSprite::LoadFromPath(const char* path) {
    const std::string p = path;
    // Both kinds of slash count, and the folder keeps its trailing one, so names can be appended
    // to it directly.
    const size_t slash = p.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // Searched in the file name only, so a dot in a folder name is left alone. Just the last
    // extension goes: "hero.v2.json" becomes "hero.v2".
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    const std::string atlasPath = folder + base + ".atlas", jsonPath = folder + base + ".json";
    int64_t atlasSize = 0, jsonSize = 0;
    uint8_t* atlasText = ReadGameFile(atlasPath.c_str(), &atlasSize);
    // The skeleton is not read when the atlas is missing, so the error then names the atlas.
    uint8_t* json = atlasText != nullptr ? ReadGameFile(jsonPath.c_str(), &jsonSize) : nullptr;
    bool ok = false;
    if (atlasText == nullptr) {
        m_error = "cannot read " + atlasPath;
    } else if (json == nullptr) {
        m_error = "cannot read " + jsonPath;
    } else {
        SkelAtlasHost host{nullptr, CreatePageTexture, DisposePageTexture};
        ok = Finish(reinterpret_cast<const char*>(json), static_cast<size_t>(jsonSize),
                    reinterpret_cast<const char*>(atlasText), static_cast<size_t>(atlasSize), folder.c_str(), host);
    }
    // Both blocks belong to this function and are freed before the result is looked at, so the
    // failing path releases them too.
    if (atlasText != nullptr) MEM_FREE(atlasText);
    if (json != nullptr) MEM_FREE(json);
    if (!ok) {
        g_pRunnerLog->Output("Error: %s\n", m_error.c_str());
        return false;
    }
    if (!m_atlas->regions.empty()) {
        const SkelAtlasRegion& r = m_atlas->regions.front();
        g_pRunnerLog->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SkelAtlasPage& page = m_atlas->pages.front();
    g_pRunnerLog->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    g_pRunnerLog->Output("Default skin name: %s\n",
                         m_data->defaultSkin != nullptr ? m_data->defaultSkin->name.c_str() : "");
    return true;
}

// Appends the names in the data's order and does not clear the list first. An unknown list or a
// sprite without data adds nothing.
void CSkeletonSprite::AnimationList(int32_t id) const {
    CDS_List* list = g_DsLists.Get(id);
    if (list == nullptr || !IsValid()) return;
    for (const auto& a : m_data->animations) AddString(list, a->name);
}

void CSkeletonSprite::SkinList(int32_t id) const {
    CDS_List* list = g_DsLists.Get(id);
    if (list == nullptr || !IsValid()) return;
    for (const auto& s : m_data->skins) AddString(list, s->name);
}

void CSkeletonSprite::SlotData(int32_t id) const {
    // Checked before the loop, so that an unknown list does not leave maps behind that nobody
    // holds.
    if (g_DsLists.Get(id) == nullptr || !IsValid()) return;
    for (const SkelSlotData& slot : m_data->slots) {
        const int32_t map = DsMap_Create();
        DsMap_AddStringNoCheck(map, "name", slot.name.c_str());
        // The slot's bone is used as an index without a check here, so it has to be valid once the
        // data has been read.
        DsMap_AddStringNoCheck(map, "bone", m_data->bones[static_cast<size_t>(slot.bone)].name.c_str());
        DsMap_AddStringNoCheck(map, "attachment", slot.attachment.empty() ? "(none)" : slot.attachment.c_str());
        DsList_AddMap(id, map);
    }
}

// ---- Drawing ----

namespace {

// A state for one draw call. It shares ownership of the sprite, and the caller's unique_ptr frees
// it on return.
std::unique_ptr<CSkeletonInstance> Temporary(const std::shared_ptr<CSkeletonSprite>& sprite) {
    return std::make_unique<CSkeletonInstance>(sprite);
}

SkeletonPose PoseOf(int32_t frame, float x, float y, float xscale, float yscale, float angle) {
    SkeletonPose p;
    p.frame = frame;
    p.x = x;
    p.y = y;
    p.xscale = xscale;
    p.yscale = yscale;
    p.angle = angle;
    return p;
}

// The named animation and skin (the first animation and the default skin without names).
void Choose(CSkeletonInstance& s, const char* animation, const char* skin) {
    // The choice stays in the state after the draw, which matters when the state is an instance's
    // own. A name the state already has is not set again; without a name the default is set at
    // every call.
    if (HasName(animation)) {
        if (s.GetAnimation(0) != animation) s.SetAnimation(animation);
    } else {
        s.SetAnimation(nullptr);
    }
    if (HasName(skin)) {
        if (s.GetSkin() != skin) s.SetSkin(skin);
    } else {
        s.SetSkin(nullptr);
    }
}

}  // namespace

void Skeleton_DrawFrame(const std::shared_ptr<CSkeletonSprite>& sprite, int32_t frame, float x, float y, float xscale,
                        float yscale, float angle, int32_t colour, float alpha) {
    if (sprite == nullptr || !sprite->IsValid()) return;
    // Only the instance being drawn by default may use its own state, and only while that state
    // still belongs to the sprite being drawn.
    CInstance* inst = g_InstanceDrawnByDefault;
    CSkeletonInstance* state = inst != nullptr ? Instance_GetSkeleton(inst) : nullptr;
    if (state != nullptr && state->sprite == sprite) {
        // The event may have changed the instance's sprite, and with it let go of this state.
        if (!state->Pose(PoseOf(frame, x, y, xscale, yscale, angle), inst)) return;
        // Reached only when Pose returned true; after false the state is gone and must not be
        // touched.
        state->DrawSlots(colour, alpha);
        if (state->drawCollision) state->DrawBounds();
        return;
    }
    // Without a matching instance the pose is made from scratch, with no instance passed and
    // therefore no Animation Update event.
    std::unique_ptr<CSkeletonInstance> temp = Temporary(sprite);
    temp->Pose(PoseOf(frame, x, y, xscale, yscale, angle), nullptr);
    temp->DrawSlots(colour, alpha);
}

void Skeleton_Draw(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, const char* skin,
                   int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                   float alpha, CInstance* instance) {
    if (sprite == nullptr || !sprite->IsValid()) return;
    CSkeletonInstance* state = instance != nullptr ? Instance_GetSkeleton(instance) : nullptr;
    // Owns the temporary state until the function ends; state is a plain pointer to either this
    // one or the instance's.
    std::unique_ptr<CSkeletonInstance> temp;
    if (state == nullptr || state->sprite != sprite) {
        temp = Temporary(sprite);
        state = temp.get();
    }
    Choose(*state, animation, skin);
    // No instance is passed even when its own state is used, so drawing this way does not run the
    // Animation Update event and the result needs no check.
    state->Pose(PoseOf(frame, x, y, xscale, yscale, angle), nullptr);
    state->DrawSlots(colour, alpha);
}

void Skeleton_DrawTime(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, const char* skin,
                       float time, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                       float alpha) {
    if (sprite == nullptr || !sprite->IsValid()) return;
    std::unique_ptr<CSkeletonInstance> temp = Temporary(sprite);
    Choose(*temp, animation, skin);
    int32_t frame = 0;
    // An animation without length (or none) poses its first frame.
    if (temp->current != nullptr && temp->current->duration > 0) {
        // Turns seconds into the nearest frame of the loop. At room speed 30 an animation of 1.5
        // seconds has 45 frames, so time 0.5 gives 45 * (0.5 / 1.5) + 0.5 = 15.5, cut to frame 15.
        // A time past the end is not wrapped here.
        const double loop = temp->LoopFrames();
        const double f = std::trunc(loop * (double(time) / temp->current->duration) + 0.5);
        // Converting a double outside the int32_t range is undefined, so such values, and NaN,
        // which fails both comparisons, become frame 0.
        frame = f > -2147483648.0 && f < 2147483647.0 ? static_cast<int32_t>(f) : 0;
    }
    temp->Pose(PoseOf(frame, x, y, xscale, yscale, angle), nullptr);
    temp->DrawSlots(colour, alpha);
}

void Skeleton_DrawCollision(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, int32_t frame,
                            float x, float y, float xscale, float yscale, float angle) {
    if (sprite == nullptr || !sprite->IsValid()) return;
    // Always a temporary state, so an instance's animation and pose are not disturbed by drawing
    // the shapes.
    std::unique_ptr<CSkeletonInstance> temp = Temporary(sprite);
    temp->SetAnimation(animation);
    temp->Pose(PoseOf(frame, x, y, xscale, yscale, angle), nullptr);
    temp->DrawBounds();
}

int32_t CSkeletonInstance::LoopFrames() const { return LoopFrames(current); }

// Duration times room speed, rounded to the nearest frame: 0.75 seconds at speed 30 is 22.5, which
// gives 23. No animation, no length or a count too large for int32_t gives 0, so callers must not
// divide by the result unchecked.
int32_t CSkeletonInstance::LoopFrames(const SkelAnimation* a) const {
    if (a == nullptr) return 0;
    const double l = std::trunc(double(RoomSpeed()) * a->duration + 0.5);
    return l > 0 && l < 2147483647.0 ? static_cast<int32_t>(l) : 0;
}
