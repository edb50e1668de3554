// The skeletal runtime alone: atlas and skeleton texts, setup and world poses (y-down),
// animations with stepped and linear keys, mixes and tracks, and the bounding polygons.
#include "drawing/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kAtlas =
    "# one page, two regions\n"
    "page hero.png 64 32\n"
    "region body 0 0 32 32\n"
    "region arm 32 0 16 8\n";

// Root at the origin, a body bone 10 up, an arm bone on it turned 90 degrees; a region, a mesh,
// a weighted mesh and a bounding box; two animations.
const char* kSkeleton = R"({
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "y": 10, "length": 20},
    {"name": "arm", "parent": "body", "x": 5, "rotation": 90, "length": 8}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff000080"},
    {"name": "cape", "bone": "body"},
    {"name": "skin", "bone": "root", "attachment": "skin"},
    {"name": "hit", "bone": "root", "attachment": "hit"}
  ],
  "skins": {
    "default": {
      "body": {"body": {"width": 32, "height": 32}},
      "arm": {"arm": {"x": 4, "width": 16, "height": 8}, "fist": {"path": "arm", "width": 8, "height": 8}},
      "cape": {"cape": {"type": "mesh", "path": "body", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
                        "vertices": [0,0, 10,0, 10,-10]}},
      "skin": {"skin": {"type": "weightedmesh", "path": "body", "uvs": [0,0, 1,0, 1,1], "triangles": [0,1,2],
                        "vertices": [1, 0, 1,2,1,  2, 0, 0,0,0.5, 1, 0,0,0.5,  1, 2, 3,0,1]}},
      "hit": {"hit": {"type": "boundingbox", "vertices": [-10,0, 10,0, 10,20, -10,20]}}
    },
    "red": {"body": {"body": {"path": "arm", "width": 2, "height": 2}}}
  },
  "animations": {
    "walk": {
      "bones": {"body": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
                         "translate": [{"time": 0, "x": 0, "y": 0, "curve": "stepped"}, {"time": 2, "x": 10, "y": 0}]}},
      "slots": {"arm": {"attachment": [{"time": 0, "name": "arm"}, {"time": 0.5, "name": "fist"}, {"time": 1.5, "name": ""}],
                        "color": [{"time": 0, "color": "00000000"}, {"time": 1, "color": "ffffffff"}]}}
    },
    "jump": {"bones": {"body": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.5, "x": 3, "y": 1}]}}}
  }
})";

struct Loaded {
    CSkelAtlas atlas;
    CSkelData data;
    std::string error;
    bool ok = false;
    Loaded(const char* json = kSkeleton, const char* atlasText = kAtlas) {
        ok = atlas.Parse(atlasText, std::strlen(atlasText), "", SkelAtlasHost{}, &error) &&
             data.Read(json, std::strlen(json), atlas, &error);
    }
};

}  // namespace

TEST(SkeletonAtlas, PagesRegionsTexturesAndUnsafeNames) {
    struct Host {
        std::vector<std::string> paths;
        int disposed = 0;
    } host;
    SkelAtlasHost h;
    h.user = &host;
    h.createPageTexture = [](void* u, SkelAtlasPage& page, const char* path) {
        static_cast<Host*>(u)->paths.push_back(path);
        page.texture = 7;
    };
    h.disposePageTexture = [](void* u, SkelAtlasPage&) { ++static_cast<Host*>(u)->disposed; };
    {
        CSkelAtlas atlas;
        std::string error;
        ASSERT_TRUE(atlas.Parse(kAtlas, std::strlen(kAtlas), "skins/", h, &error)) << error;
        ASSERT_EQ(atlas.pages.size(), 1u);
        EXPECT_EQ(host.paths, std::vector<std::string>{"skins/hero.png"});
        EXPECT_EQ(atlas.pages[0].texture, 7);
        const SkelAtlasRegion* arm = atlas.FindRegion("arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_FLOAT_EQ(arm->u, 0.5f);
        EXPECT_FLOAT_EQ(arm->v2, 0.25f);
        EXPECT_EQ(atlas.FindRegion("leg"), nullptr);
    }
    EXPECT_EQ(host.disposed, 1);

    // Page names stay inside the atlas's folder; malformed lines are refused with their line.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"page ../up.png\n", "atlas page name is not a relative path inside the folder at line 1: ../up.png"},
        {"page a/../../up.png\n", "atlas page name is not a relative path inside the folder at line 1: a/../../up.png"},
        {"page /etc/x.png\n", "atlas page name is not a relative path inside the folder at line 1: /etc/x.png"},
        {"page c:x.png\n", "atlas page name is not a relative path inside the folder at line 1: c:x.png"},
        {"region a 0 0 1 1\n", "atlas region before any page at line 1: a"},
        {"page p.png\nregion a 0 0 1\n", "atlas region line needs a name, x, y, width and height at line 2: a"},
        {"page p.png 10\n", "atlas page line needs a name and maybe a size at line 1"},
        {"page p.png\nframe a\n", "unknown atlas line at line 2: frame"},
        {"# nothing\n", "atlas has no page"},
    };
    for (const auto& c : bad) {
        CSkelAtlas atlas;
        std::string error;
        EXPECT_FALSE(atlas.Parse(c.text, std::strlen(c.text), "", h, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // Names with dots that are not a parent step are fine.
    CSkelAtlas atlas;
    std::string error;
    EXPECT_TRUE(atlas.Parse("page a/..b/c..png\n", 18, "", SkelAtlasHost{}, &error)) << error;
}

TEST(SkeletonData, ReadsEverythingInOrder) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.data.bones.size(), 3u);
    EXPECT_EQ(l.data.bones[2].parent, 1);
    EXPECT_EQ(l.data.slots[1].attachment, "arm");
    EXPECT_FLOAT_EQ(l.data.slots[1].a, 128.0f / 255.0f);
    ASSERT_EQ(l.data.skins.size(), 2u);
    EXPECT_EQ(l.data.skins[1]->name, "red");
    EXPECT_EQ(l.data.defaultSkin, l.data.skins[0].get());
    ASSERT_EQ(l.data.animations.size(), 2u);
    EXPECT_EQ(l.data.animations[0]->name, "walk");
    // The duration is the last key of any timeline.
    EXPECT_FLOAT_EQ(l.data.animations[0]->duration, 2.0f);
    EXPECT_FLOAT_EQ(l.data.animations[1]->duration, 0.5f);
    const SkelAttachment* skin = l.data.defaultSkin->Find(3, "skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->kind, SKEL_WEIGHTED_MESH);
    EXPECT_EQ(skin->vertexCount, 3);
    // Mesh texture coordinates lie inside the region's.
    const SkelAttachment* fist = l.data.defaultSkin->Find(1, "fist");
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(fist->page, &l.atlas.pages[0]);
    EXPECT_FLOAT_EQ(l.data.defaultSkin->Find(2, "cape")->uvs[2], 0.5f);
}

TEST(SkeletonData, BadTextsSayWhy) {
    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {"{", "invalid JSON: unexpected end of data"},
        {"{} x", "invalid JSON: text after the document"},
        {"[]", "skeleton is not a JSON object"},
        {R"({"bones": []})", "skeleton has no bones"},
        {R"({"bones": [{"name": "a", "parent": "b"}]})", "parent bone not found: b"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}]})", "only the first bone may have no parent: b"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "slot bone not found: x"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"q": {"path": "none"}}}}})",
         "region not found in atlas: none (attachment q)"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"m": {"type": "mesh", "path": "arm", "uvs": [0,0,1,0,1,1],
             "triangles": [0,1,3], "vertices": [0,0,1,0,1,1]}}}}})",
         "mesh triangle names no vertex: m"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"m": {"type": "weightedmesh", "path": "arm", "uvs": [0,0,1,0,1,1],
             "triangles": [0,1,2], "vertices": [1,5,0,0,1, 1,0,0,0,1, 1,0,0,0,1]}}}}})",
         "weighted mesh names no bone: m"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"m": {"type": "weightedmesh", "path": "arm", "uvs": [0,0,1,0,1,1],
             "triangles": [0,1,2], "vertices": [1,0,0,0,1, 1,0,0,0,1, 9,0,0,0,1]}}}}})",
         "weighted mesh vertex has a bad weight count: m"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertices": [0,0,1,1]}}}}})",
         "bounding box needs at least three x, y pairs: b"},
        {R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"z": {"rotate": []}}}}})",
         "animation bone not found: z (w)"},
        {R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"a": {"shear": []}}}}})",
         "unknown bone timeline: shear (w)"},
    };
    for (const auto& c : bad) {
        Loaded l(c.json);
        EXPECT_FALSE(l.ok) << c.json;
        EXPECT_EQ(l.error, c.error) << c.json;
        EXPECT_TRUE(l.data.bones.empty());
    }
}

TEST(SkeletonPose, WorldIsYDownAndAttachmentsFollowTheirBones) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    CSkeleton sk(l.data);
    sk.x = 100;
    sk.y = 50;
    sk.UpdateWorldTransform();
    // The body bone is 10 up: screen y 40. The arm, turned 90 degrees counter-clockwise, points up.
    EXPECT_FLOAT_EQ(sk.bones[1].worldY, -10.0f);
    float v[8];
    sk.ComputeWorldVertices(0, *sk.slots[0].attachment, v);
    // Bottom-left, top-left, top-right, bottom-right of a 32 x 32 region centred on (100, 40).
    const float body[8] = {84, 56, 84, 24, 116, 24, 116, 56};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], body[i], 1e-4) << i;
    // The arm region sits 4 along the arm bone, which points up from (105, 40): centre (105, 36).
    sk.ComputeWorldVertices(1, *sk.slots[1].attachment, v);
    EXPECT_NEAR((v[0] + v[4]) / 2, 105.0f, 1e-4);
    EXPECT_NEAR((v[1] + v[5]) / 2, 36.0f, 1e-4);
    // Weighted: vertex 1 is half the root's origin and half the body's: (100, 45).
    float w[6];
    sk.ComputeWorldVertices(3, *l.data.defaultSkin->Find(3, "skin"), w);
    EXPECT_NEAR(w[0], 101.0f, 1e-4);
    EXPECT_NEAR(w[1], 48.0f, 1e-4);
    EXPECT_NEAR(w[2], 100.0f, 1e-4);
    EXPECT_NEAR(w[3], 45.0f, 1e-4);
    // Vertex 2 is 3 along the arm, which points up from (105, 40).
    EXPECT_NEAR(w[4], 105.0f, 1e-4);
    EXPECT_NEAR(w[5], 37.0f, 1e-4);
    // A flipped skeleton mirrors x about its position.
    sk.flipX = true;
    sk.UpdateWorldTransform();
    sk.ComputeWorldVertices(1, *sk.slots[1].attachment, v);
    EXPECT_NEAR((v[0] + v[4]) / 2, 95.0f, 1e-4);
}

TEST(SkeletonPose, SkinsSwapAttachmentsByName) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    CSkeleton sk(l.data);
    EXPECT_EQ(sk.slots[0].attachment, l.data.defaultSkin->Find(0, "body"));
    EXPECT_EQ(sk.slots[2].attachment, nullptr);
    ASSERT_TRUE(sk.SetSkinByName("red"));
    sk.SetSlotsToSetupPose();
    EXPECT_EQ(sk.slots[0].attachment, l.data.skins[1]->Find(0, "body"));
    // What the new skin lacks comes from the default skin.
    EXPECT_EQ(sk.slots[1].attachment, l.data.defaultSkin->Find(1, "arm"));
    EXPECT_FALSE(sk.SetSkinByName("blue"));
}

TEST(SkeletonAnimation, LinearSteppedAttachmentAndColourKeys) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    CSkeleton sk(l.data);
    const SkelAnimation& walk = *l.data.animations[0];
    SkelAnimation_Apply(walk, sk, 0.5f, false, 1.0f);
    EXPECT_FLOAT_EQ(sk.bones[1].rotation, 45.0f);
    // Stepped: the translation holds its first key until the next.
    EXPECT_FLOAT_EQ(sk.bones[1].x, 0.0f);
    EXPECT_EQ(sk.slots[1].attachment, l.data.defaultSkin->Find(1, "fist"));
    EXPECT_FLOAT_EQ(sk.slots[1].a, 0.5f);
    SkelAnimation_Apply(walk, sk, 2.0f, false, 1.0f);
    EXPECT_FLOAT_EQ(sk.bones[1].x, 10.0f);
    EXPECT_EQ(sk.slots[1].attachment, nullptr);
    // Looping wraps the time into the duration: 2.5 is 0.5.
    SkelAnimation_Apply(walk, sk, 2.5f, true, 1.0f);
    EXPECT_FLOAT_EQ(sk.bones[1].rotation, 45.0f);
    // Half weight goes half way from what the skeleton holds.
    sk.SetBonesToSetupPose();
    SkelAnimation_Apply(walk, sk, 1.0f, false, 0.5f);
    EXPECT_FLOAT_EQ(sk.bones[1].rotation, 45.0f);
}

TEST(SkeletonAnimation, MixesCrossfadeAndHigherTracksWin) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    const SkelAnimation* walk = l.data.FindAnimation("walk");
    const SkelAnimation* jump = l.data.FindAnimation("jump");
    CSkelMixes mixes;
    EXPECT_TRUE(mixes.SetMixByName(l.data, "walk", "jump", 0.4f));
    EXPECT_FALSE(mixes.SetMixByName(l.data, "walk", "run", 0.4f));
    CSkeleton sk(l.data);
    CSkelAnimState state(mixes);
    state.SetAnimation(0, walk, true);
    state.Update(1.0f);  // walk at 1 s: rotation 90
    state.Apply(sk);
    EXPECT_FLOAT_EQ(sk.bones[1].rotation, 90.0f);
    state.SetAnimation(0, jump, true);
    state.Update(0.1f);
    state.Apply(sk);
    // A quarter into the mix: jump's scale 1.4 at 0.1 s weighs a quarter against walk's 1.
    EXPECT_NEAR(sk.bones[1].scaleX, 1.0f + 0.4f * 0.25f, 1e-5);
    state.Update(0.3f);
    state.Apply(sk);
    // The mix is over: jump alone at 0.4 s.
    ASSERT_NE(state.Track(0), nullptr);
    EXPECT_EQ(state.Track(0)->previous, nullptr);
    EXPECT_NEAR(sk.bones[1].scaleX, 2.6f, 1e-5);

    // Track 1 applies over track 0 where both key a bone.
    CSkeleton sk2(l.data);
    CSkelAnimState two(mixes);
    two.SetAnimation(1, walk, true);
    two.SetAnimation(0, walk, true);
    EXPECT_EQ(two.TrackCount(), 2);
    two.Update(0.5f);
    two.Apply(sk2);
    EXPECT_FLOAT_EQ(sk2.bones[1].rotation, 45.0f);
    two.ClearTrack(1);
    EXPECT_EQ(two.Track(1), nullptr);
    two.ClearTrack(5);
    EXPECT_EQ(two.TrackCount(), 2);
}

TEST(SkeletonBounds, BoxPointsEvenOddAndSegments) {
    Loaded l;
    ASSERT_TRUE(l.ok) << l.error;
    CSkeleton sk(l.data);
    sk.x = 100;
    sk.y = 50;
    sk.UpdateWorldTransform();
    CSkelBounds bounds;
    bounds.Update(sk);
    ASSERT_EQ(bounds.PolygonCount(), 1);
    // The box (-10, 0)-(10, 20) y-up lies at x 90..110, y 30..50 on screen.
    EXPECT_FLOAT_EQ(bounds.minX, 90.0f);
    EXPECT_FLOAT_EQ(bounds.minY, 30.0f);
    EXPECT_FLOAT_EQ(bounds.maxX, 110.0f);
    EXPECT_FLOAT_EQ(bounds.maxY, 50.0f);
    EXPECT_TRUE(bounds.ContainsPoint(100, 40));
    EXPECT_FALSE(bounds.ContainsPoint(100, 55));
    EXPECT_TRUE(bounds.IntersectsSegment(80, 40, 95, 40));
    EXPECT_FALSE(bounds.IntersectsSegment(80, 40, 85, 40));
    // A segment wholly inside crosses no edge.
    EXPECT_FALSE(bounds.IntersectsSegment(95, 35, 105, 45));

    // Even-odd: the middle of a five-pointed star drawn in one stroke lies outside.
    const char* star = R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "b"}],
        "skins": {"default": {"s": {"b": {"type": "boundingbox",
        "vertices": [0,10, 5.878,-8.09, -9.511,3.09, 9.511,3.09, -5.878,-8.09]}}}}})";
    Loaded s(star);
    ASSERT_TRUE(s.ok) << s.error;
    CSkeleton st(s.data);
    st.UpdateWorldTransform();
    CSkelBounds sb;
    sb.Update(st);
    EXPECT_FALSE(sb.ContainsPoint(0, 0));
    EXPECT_TRUE(sb.ContainsPoint(0, -8));  // the top point (y-down)
}
