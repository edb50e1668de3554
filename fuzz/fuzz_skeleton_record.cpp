// A skeleton sprite record of hostile bytes: a game file whose sprite chunk holds one extended
// record of kind 2, the input as its block (lengths, page size, texts, page image), loaded by the
// chunk walk; a skeleton that reads is posed and its lists made.
#include "Fuzz_GameFile.h"
#include "GameBuilder.h"
#include "drawing/Skeleton_Sprite.h"
#include "drawing/Sprite_Class.h"
#include "runner/Instance_Skeleton.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    if (size > (1u << 20)) return 0;
    CGameBuilder b;
    CChunkBuilder& c = b.AddChunk("SPRT");
    c.I32(1).Ref("record").Label("record").Ref("name");
    for (int i = 0; i < 13; ++i) c.I32(i == 0 || i == 1 ? 16 : 0);
    c.I32(-1).I32(0).I32(2).I32(0);
    c.Bytes(data, size);
    c.Label("name").Text("spr_fuzz");
    std::vector<uint8_t> file;
    if (!b.Build(file)) return 0;
    if (!FuzzGameFile_Load(file.data(), file.size())) return 0;
    CSprite* s = Sprite_Get(0);
    if (s != nullptr && s->skeleton != nullptr && s->skeleton->IsValid()) {
        CSkeletonInstance state(s->skeleton);
        SkeletonPose pose;
        for (int32_t frame : {0, 17, 3, -40}) {
            pose.frame = frame;
            int32_t box[4];
            state.GetBoundingBox(pose, box);
            state.CollisionPoint(pose, 1, 1);
        }
    }
    Sprite_Clear();
    FuzzGameFile_Free();
    return 0;
}
