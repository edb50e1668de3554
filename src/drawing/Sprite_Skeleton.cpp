// Skeleton sprites from sprite records and from ".json" files.
#include "drawing/Skeleton_Sprite.h"
#include "drawing/Sprite_Class.h"

#include "foundation/Console.h"
#include "foundation/GameFile_Reader.h"

#include <climits>

// Turns a sprite into a skeleton sprite, from a block in the game file or from a file named at run
// time. The block route returns false only when the header or the lengths do not fit; a skeleton
// that cannot be built is logged, and the sprite keeps the skeleton kind without data.
bool CSprite::LoadSkeletonRecord(const CChunkReader& reader, uint64_t at) {
    CFileRecord head;
    if (!reader.Record(at, 20, "skeleton sprite block", head)) return false;
    const int32_t jsonLength = head.I32(0), atlasLength = head.I32(4), pngLength = head.I32(8);
    const int32_t pageWidth = head.I32(12), pageHeight = head.I32(16);
    if (jsonLength < 0 || atlasLength < 0 || pngLength < 0)
        return reader.FailAt(at, "skeleton lengths %d, %d, %d", jsonLength, atlasLength, pngLength);
    // Widened before adding, since three int32 lengths can add up to more than 32 bits hold.
    const uint64_t total = uint64_t(jsonLength) + uint64_t(atlasLength) + uint64_t(pngLength);
    if (!reader.File().InFile(at + 20, total))
        return reader.FailAt(at, "skeleton texts and page of %llu bytes do not fit the file",
                             static_cast<unsigned long long>(total));
    CPatchableBlock whole;
    reader.File().PatchableTail(0, whole);
    // The parts follow the 20-byte header back to back: lengths 100 and 40 put the atlas at at +
    // 120 and the page at at + 160.
    uint8_t* json = whole.Bytes(at + 20, uint64_t(jsonLength));
    uint8_t* atlas = whole.Bytes(at + 20 + uint64_t(jsonLength), uint64_t(atlasLength));
    const uint8_t* png = whole.Bytes(at + 20 + uint64_t(jsonLength) + uint64_t(atlasLength), uint64_t(pngLength));
    kind = SPRITE_SKELETON;
    frames.clear();
    auto s = std::make_shared<CSkeletonSprite>();
    if (json == nullptr || atlas == nullptr ||
        !s->LoadFromChunk(json, size_t(jsonLength), atlas, size_t(atlasLength), png, size_t(pngLength), pageWidth,
                          pageHeight)) {
        g_pRunnerLog->Output("Error: %s\n", s->Error().empty() ? "skeleton block unreadable" : s->Error().c_str());
        frameCount = INT32_MAX;
        return true;
    }
    skeleton = std::move(s);
    frameCount = INT32_MAX;
    return true;
}

// The skeleton is built before Clear, so a failed load leaves the sprite as it was and the caller
// can try the file as an image.
bool CSprite::LoadSkeletonFile(const char* name) {
    auto s = std::make_shared<CSkeletonSprite>();
    if (!s->LoadFromPath(name)) return false;
    const std::string keepName = this->name;
    const int32_t keepIndex = index;
    Clear();
    this->name = keepName;
    index = keepIndex;
    skeleton = std::move(s);
    kind = SPRITE_SKELETON;
    frameCount = INT32_MAX;
    return true;
}
