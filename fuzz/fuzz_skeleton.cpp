// Hostile skeleton and atlas texts: byte 0 says where the atlas text ends and the skeleton text
// starts (as a share of the rest); the last 32 bytes (when there are so many) are poses. A
// skeleton that reads is posed by frames forwards and backwards, with its mixes and tracks, then
// met by a point, a segment, a rectangle, a small ellipse and a copy of itself. Every index the
// texts name must have been checked before use.
#include "Fuzz_Quiet.h"
#include "drawing/Skeleton_Sprite.h"
#include "foundation/Text_Scramble.h"
#include "graphics/Texture_Table.h"
#include "runner/Instance_Skeleton.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

float Small(const uint8_t* p, int k) { return static_cast<float>(static_cast<int8_t>(p[k])); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    if (size < 2 || size > (1u << 18)) return 0;
    uint8_t poses[32] = {};
    size_t textSize = size - 1;
    if (textSize > 64) {
        std::memcpy(poses, data + size - 32, 32);
        textSize -= 32;
    }
    const size_t split = textSize * data[0] / 256;
    std::string atlas(reinterpret_cast<const char*>(data + 1), split);
    std::string json(reinterpret_cast<const char*>(data + 1 + split), textSize - split);
    {
        auto sprite = std::make_shared<CSkeletonSprite>();
        // The block's texts come scrambled; scrambling first makes the loader see the fuzz bytes.
        Text_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
        Text_Scramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
        if (!sprite->LoadFromChunk(reinterpret_cast<uint8_t*>(json.data()), json.size(),
                                   reinterpret_cast<uint8_t*>(atlas.data()), atlas.size(), nullptr, 0, 0, 0))
            return 0;
        CSkeletonInstance state(sprite);
        const CSkelData& d = sprite->Data();
        if (d.animations.size() > 1) {
            state.SetAnimationMix(d.animations[0]->name.c_str(), d.animations[1]->name.c_str(), 0.25f);
            state.SetAnimationExt(d.animations[1]->name.c_str(), 2);
        }
        for (int k = 0; k < 4; ++k) {
            const uint8_t* p = poses + 8 * k;
            SkeletonPose pose;
            pose.frame = static_cast<int8_t>(p[0]) * 7;
            pose.x = Small(p, 1);
            pose.y = Small(p, 2);
            pose.xscale = Small(p, 3) / 16;
            pose.yscale = Small(p, 4) / 16;
            pose.angle = Small(p, 5) * 3;
            if (k == 2 && d.animations.size() > 1) state.SetAnimation(d.animations[1]->name.c_str());
            int32_t box[4];
            state.GetBoundingBox(pose, box);
            state.CollisionPoint(pose, Small(p, 6), Small(p, 7));
            state.CollisionLine(pose, -50, Small(p, 6), 50, Small(p, 7));
            state.CollisionRectangle(pose, Small(p, 6), Small(p, 7), Small(p, 6) + 20, Small(p, 7) + 30);
            state.CollisionEllipse(pose, p[6] % 64 - 32, p[7] % 64 - 32, p[6] % 64 - 16, p[7] % 64);
            std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyOf(state));
            state.CollisionSkeleton(pose, *copy, pose);
            for (const SkelSlotData& slot : d.slots) state.SetAttachment(slot.name.c_str(), slot.attachment.c_str());
        }
        if (!d.skins.empty()) state.SetSkin(d.skins.back()->name.c_str());
    }
    Texture_FreeAll();
    return 0;
}
