// The skeletal runtime alone: atlas and skeleton texts, setup and world poses (y-down),
// animations with stepped and linear keys, mixes and tracks, and the bounding polygons.
#include "drawing/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// As the skeleton tool writes it: a blank first line, the page's settings, then each region.
const char* kAtlas =
    "\n"
    "hero.png\n"
    "size: 64,32\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "body\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 32, 32\n"
    "  orig: 32, 32\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: false\n"
    "  xy: 32, 0\n"
    "  size: 16, 8\n"
    "  orig: 16, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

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
        {"\n../up.png\n", "atlas page name is not a relative path inside the folder at line 2: ../up.png"},
        {"a/../../up.png\n", "atlas page name is not a relative path inside the folder at line 1: a/../../up.png"},
        {"/etc/x.png\n", "atlas page name is not a relative path inside the folder at line 1: /etc/x.png"},
        {"c:x.png\n", "atlas page name is not a relative path inside the folder at line 1: c:x.png"},
        {"p.png\n  xy: 0, 0\n", "atlas setting before any region at line 2: xy: 0, 0"},
        {"p.png\na\n  xy: 0\n  size: 1, 1\n", "atlas region setting is not two whole numbers at line 3: xy: 0"},
        {"p.png\na\n  xy: 0, 0, 0\n", "atlas region setting is not two whole numbers at line 3: xy: 0, 0, 0"},
        {"p.png\na\n  xy: -1, 0\n", "atlas region setting is not two whole numbers at line 3: xy: -1, 0"},
        {"p.png\na\n  size: 1, x\n", "atlas region setting is not two whole numbers at line 3: size: 1, x"},
        {"p.png\na\n  xy: 99999999, 0\n", "atlas region setting is not two whole numbers at line 3: xy: 99999999, 0"},
        {"p.png\na\n  rotate: yes\n", "atlas rotate is neither true nor false at line 3: yes"},
        {"p.png\na\n  index: -2\n", "atlas region index is not a whole number at line 3: -2"},
        {"p.png\na\n  split: 1, 2\n", "atlas region setting is not four whole numbers at line 3: split: 1, 2"},
        {"p.png\na\n  xy 0 0\n", "atlas region setting is not \"name: value\" at line 3: xy 0 0"},
        {"p.png\nsize: 10\n", "atlas page size is not two whole numbers at line 2: 10"},
        {"p.png\na\n  xy: 0, 0\n", "atlas region has no xy and size: a"},
        {"p.png\na\n  xy: 0,0\n  size: 1,1\nb\n  size: 1,1\n", "atlas region has no xy and size: b"},
        {"p.png\na\n  xy: 0, 0\0\n", "atlas text holds a NUL at line 3"},
        {"\n \r\n\n", "atlas has no page"},
    };
    for (const auto& c : bad) {
        CSkelAtlas atlas;
        std::string error;
        const size_t length = std::strlen(c.text) + (std::strstr(c.error, "NUL") != nullptr ? 3 : 0);
        EXPECT_FALSE(atlas.Parse(c.text, length, "", h, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // Names with dots that are not a parent step are fine.
    CSkelAtlas atlas;
    std::string error;
    EXPECT_TRUE(atlas.Parse("a/..b/c..png\n", 13, "", SkelAtlasHost{}, &error)) << error;
}

// What the tool writes beyond the plainest atlas: two pages (the second after a blank line), CR LF
// line ends, settings left out or without spaces, a turned region, a trimmed one, frames of one
// name by index, and nine-patch settings; names may hold "/" and ":".
TEST(SkeletonAtlas, ToolWrittenPagesAndRegions) {
    const char* text =
        "\r\n"
        "first.png\r\n"
        "size:64,32\r\n"
        "filter: Nearest,Nearest\r\n"
        "images/turned\r\n"
        "  rotate: true\r\n"
        "  xy: 8,4\r\n"
        "  size: 16, 8\r\n"
        "  orig: 16, 8\r\n"
        "  offset: 0, 0\r\n"
        "  index: -1\r\n"
        "trimmed\r\n"
        "\trotate: false\r\n"
        "\txy: 32, 0\r\n"
        "\tsize: 10, 6\r\n"
        "\torig: 16, 16\r\n"
        "\toffset: 2, 3\r\n"
        "\tsplit: 1, 1, 1, 1\r\n"
        "\tpad: 0, 0, 0, 0\r\n"
        "\tfuture: 5\r\n"
        "\r\n"
        "second.png\r\n"
        "walk\r\n"
        "  xy: 0, 0\r\n"
        "  size: 4, 4\r\n"
        "  index: 0\r\n"
        "walk\r\n"
        "  xy: 4, 0\r\n"
        "  size: 4, 4\r\n"
        "  index: 1\r\n"
        "a:b\r\n"
        "  xy: 0, 4\r\n"
        "  size: 4, 4\r\n";
    SkelAtlasHost h;
    // The second page has no size line: the host gives the image's.
    h.createPageTexture = [](void*, SkelAtlasPage& page, const char* path) {
        if (std::strcmp(path, "second.png") == 0) page.width = page.height = 16;
    };
    CSkelAtlas atlas;
    std::string error;
    ASSERT_TRUE(atlas.Parse(text, std::strlen(text), "", h, &error)) << error;
    ASSERT_EQ(atlas.pages.size(), 2u);
    EXPECT_EQ(atlas.pages[0].name, "first.png");
    EXPECT_EQ(atlas.pages[0].width, 64);
    ASSERT_EQ(atlas.regions.size(), 5u);
    const SkelAtlasRegion* turned = atlas.FindRegion("images/turned");
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->rotate);
    // 16 x 8 upright: 8 wide and 16 high on its page.
    EXPECT_FLOAT_EQ(turned->u, 8.0f / 64);
    EXPECT_FLOAT_EQ(turned->v, 4.0f / 32);
    EXPECT_FLOAT_EQ(turned->u2, 16.0f / 64);
    EXPECT_FLOAT_EQ(turned->v2, 20.0f / 32);
    const SkelAtlasRegion* trimmed = atlas.FindRegion("trimmed");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->originalWidth, 16);
    EXPECT_EQ(trimmed->offsetY, 3);
    EXPECT_EQ(trimmed->index, -1);
    // Frames of one name: the first is found by the name.
    EXPECT_EQ(atlas.regions[2].index, 0);
    EXPECT_EQ(atlas.regions[3].index, 1);
    EXPECT_EQ(atlas.regions[3].page, 1);
    EXPECT_EQ(atlas.FindRegion("walk"), &atlas.regions[2]);
    EXPECT_FLOAT_EQ(atlas.regions[3].u, 0.25f);
    EXPECT_NE(atlas.FindRegion("a:b"), nullptr);
    // Without orig the region is its whole image.
    EXPECT_EQ(atlas.regions[4].originalWidth, 4);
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

namespace {

// A skeleton as the tool exports it: a turned region, a trimmed one, a mesh on the turned region,
// a weighted mesh ("skinnedmesh"), a two-bone IK chain and a one-bone one on the same target,
// bones that keep their own rotation and scale, events, and an animation with Bezier and
// wrapping rotation keys, draw-order, deformation, IK and event keys.
const char* kToolAtlas =
    "\r\n"
    "tool.png\r\n"
    "size: 64,64\r\n"
    "format: RGBA8888\r\n"
    "filter: Linear,Linear\r\n"
    "repeat: none\r\n"
    "body\r\n"
    "  rotate: false\r\n"
    "  xy: 0, 0\r\n"
    "  size: 16, 32\r\n"
    "  orig: 16, 32\r\n"
    "  offset: 0, 0\r\n"
    "  index: -1\r\n"
    "turned\r\n"
    "  rotate: true\r\n"
    "  xy: 16, 0\r\n"
    "  size: 16, 8\r\n"
    "  orig: 16, 8\r\n"
    "  offset: 0, 0\r\n"
    "  index: -1\r\n"
    "trimmed\r\n"
    "  rotate: false\r\n"
    "  xy: 32, 0\r\n"
    "  size: 8, 4\r\n"
    "  orig: 16, 16\r\n"
    "  offset: 2, 3\r\n"
    "  index: -1\r\n";

const char* kToolSkeleton = R"({
"skeleton": { "hash": "Qm1rJ3dVhkq", "spine": "2.1.27", "width": 64, "height": 64, "images": "./images/" },
"bones": [
  { "name": "root" },
  { "name": "upper", "parent": "root", "length": 10 },
  { "name": "lower", "parent": "upper", "length": 10, "x": 10 },
  { "name": "target", "parent": "root", "x": 10, "y": 10 },
  { "name": "aim", "parent": "root", "length": 4, "x": -5, "rotation": 12 },
  { "name": "tail", "parent": "root", "length": 6, "scaleX": 2, "scaleY": 2, "rotation": 90 },
  { "name": "own", "parent": "tail", "x": 5, "inheritScale": false, "inheritRotation": false },
  { "name": "turn", "parent": "root" }
],
"ik": [
  { "name": "reach", "bones": [ "upper", "lower" ], "target": "target" },
  { "name": "look", "bones": [ "aim" ], "target": "target", "mix": 1, "bendPositive": false }
],
"slots": [
  { "name": "a", "bone": "root", "attachment": "turned" },
  { "name": "b", "bone": "root", "attachment": "cape", "additive": true },
  { "name": "c", "bone": "root", "color": "ffffff80", "attachment": "skin" },
  { "name": "d", "bone": "root", "attachment": "trimmed" }
],
"skins": {
  "default": {
    "a": { "turned": { "x": 0, "y": 0, "width": 16, "height": 8 } },
    "b": { "cape": { "type": "mesh", "path": "turned", "uvs": [ 0, 0, 1, 0, 1, 1 ], "triangles": [ 0, 1, 2 ],
                     "vertices": [ 0, 0, 10, 0, 10, 10 ], "hull": 3, "width": 16, "height": 8 } },
    "c": { "skin": { "type": "skinnedmesh", "path": "body", "uvs": [ 0, 0, 1, 0, 1, 1 ], "triangles": [ 0, 1, 2 ],
                     "vertices": [ 1, 0, 1, 2, 1, 2, 0, 0, 0, 0.5, 3, 0, 0, 0.5, 1, 3, 0, 0, 1 ], "hull": 3 } },
    "d": { "trimmed": { "width": 16, "height": 16 } }
  }
},
"events": {
  "step": { "int": 3, "float": 0.5, "string": "left" },
  "beat": {}
},
"animations": {
  "swing": {
    "bones": {
      "tail": { "rotate": [ { "time": 0, "angle": -285.3, "curve": [ 0, 0.5, 1, 1 ] }, { "time": 1, "angle": -311.9 } ] },
      "turn": { "rotate": [ { "time": 0, "angle": 350 }, { "time": 1, "angle": 10 } ] }
    },
    "ik": { "reach": [ { "time": 0, "mix": 0.5, "bendPositive": false } ] },
    "ffd": {
      "default": {
        "b": { "cape": [ { "time": 0, "offset": 2, "vertices": [ 5, 5 ] }, { "time": 1 } ] },
        "c": { "skin": [ { "time": 0, "vertices": [ 1, 1 ], "curve": "stepped" }, { "time": 1 } ] }
      }
    },
    "drawOrder": [
      { "time": 0.5, "offsets": [ { "slot": "a", "offset": 2 } ] },
      { "time": 1 }
    ],
    "events": [
      { "time": 0, "name": "beat" },
      { "time": 0.25, "name": "step" },
      { "time": 0.75, "name": "step", "int": 7, "string": "right" }
    ]
  }
}
})";

// The world's angle of a bone, y-up, in (-180, 180].
float WorldAngle(const SkelBone& b) { return std::atan2(-b.c, b.a) * 180.0f / 3.14159265f; }

// An angle within (-180, 180].
float Normal(float a) {
    a = std::fmod(a, 360.0f);
    return a > 180 ? a - 360 : a <= -180 ? a + 360 : a;
}

}  // namespace

TEST(SkeletonToolFiles, RegionsTurnedAndTrimmedMeshesOnTurnedRegions) {
    Loaded l(kToolSkeleton, kToolAtlas);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_TRUE(l.data.slots[1].additive);
    EXPECT_FALSE(l.data.slots[0].additive);
    EXPECT_FALSE(l.data.bones[6].inheritScale);
    EXPECT_FALSE(l.data.bones[6].inheritRotation);
    ASSERT_EQ(l.data.ik.size(), 2u);
    EXPECT_EQ(l.data.ik[0].bones, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(l.data.ik[1].bendDirection, -1);
    ASSERT_EQ(l.data.events.size(), 2u);
    EXPECT_EQ(l.data.events[0].stringValue, "left");
    CSkeleton sk(l.data);
    sk.UpdateWorldTransform();
    // The turned region (16 x 8 upright) lies 8 wide and 16 high at (16, 0) of the 64 x 64 page:
    // the image's bottom-left is the rectangle's bottom-right, its top-left the bottom-left.
    const SkelAttachment& turned = *sk.slots[0].attachment;
    const float u = 0.25f, v = 0, u2 = 0.375f, v2 = 0.25f;
    const float uv[8] = {u2, v2, u, v2, u, v, u2, v};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(turned.regionUVs[i], uv[i]) << i;
    float w[8];
    sk.ComputeWorldVertices(0, turned, w);
    const float corners[8] = {-8, 4, -8, -4, 8, -4, 8, 4};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], corners[i], 1e-4) << i;
    // The mesh's image coordinates run across the turned rectangle the same way.
    const SkelAttachment& cape = *sk.slots[1].attachment;
    const float meshUV[6] = {u, v2, u, v, u2, v};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cape.uvs[static_cast<size_t>(i)], meshUV[i]) << i;
    // Trimmed: the kept 8 x 4 sits 2 right and 3 up of the 16 x 16 image's bottom-left corner,
    // which is centred on the bone: x -6 to 2, y -5 to -1 (y-up), so screen y 5 to 1.
    sk.ComputeWorldVertices(3, *sk.slots[3].attachment, w);
    const float trimmed[8] = {-6, 5, -6, 1, 2, 1, 2, 5};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], trimmed[i], 1e-4) << i;
}

TEST(SkeletonToolFiles, IkChainsReachTheirTargetAndBonesKeepTheirOwnRotation) {
    Loaded l(kToolSkeleton, kToolAtlas);
    ASSERT_TRUE(l.ok) << l.error;
    CSkeleton sk(l.data);
    sk.UpdateWorldTransform();
    auto tip = [&](int bone, float* x, float* y) {
        const SkelBone& b = sk.bones[static_cast<size_t>(bone)];
        const float length = l.data.bones[static_cast<size_t>(bone)].length;
        *x = b.worldX + b.a * length;
        *y = b.worldY + b.c * length;
    };
    float x, y;
    // The target stands at (10, 10) y-up, (10, -10) on screen. Bending counter-clockwise, the
    // upper bone stays flat and the lower one turns up by 90 degrees.
    tip(2, &x, &y);
    EXPECT_NEAR(x, 10, 1e-3);
    EXPECT_NEAR(y, -10, 1e-3);
    EXPECT_NEAR(WorldAngle(sk.bones[1]), 0, 1e-3);
    EXPECT_NEAR(WorldAngle(sk.bones[2]), 90, 1e-3);
    // Its own rotation stays what the data and animations give.
    EXPECT_FLOAT_EQ(sk.bones[2].rotation, 0);
    // One bone points at the target from (-5, 0).
    EXPECT_NEAR(WorldAngle(sk.bones[4]), std::atan2(10.0f, 15.0f) * 180 / 3.14159265f, 1e-3);
    // Bending the other way: the upper bone turns up, the lower one back to the target.
    sk.ikBend[0] = -1;
    sk.UpdateWorldTransform();
    tip(2, &x, &y);
    EXPECT_NEAR(x, 10, 1e-3);
    EXPECT_NEAR(y, -10, 1e-3);
    EXPECT_NEAR(WorldAngle(sk.bones[1]), 90, 1e-3);
    // Half the mix: half way from the bones' own rotation.
    sk.ikMix[0] = 0.5f;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(WorldAngle(sk.bones[1]), 45, 1e-3);
    // Out of reach: the chain stretches straight at the target.
    sk.ikMix[0] = 1;
    sk.bones[3].x = 40;
    sk.bones[3].y = 0;
    sk.UpdateWorldTransform();
    tip(2, &x, &y);
    EXPECT_NEAR(x, 20, 1e-3);
    EXPECT_NEAR(y, 0, 1e-3);

    // "own" sits 5 along its parent "tail" (turned 90 degrees, scale 2): 10 up; but neither
    // turns nor grows with it.
    const SkelBone& own = sk.bones[6];
    EXPECT_NEAR(own.worldX, 0, 1e-4);
    EXPECT_NEAR(own.worldY, -10, 1e-4);
    EXPECT_NEAR(own.a, 1, 1e-5);
    EXPECT_NEAR(own.c, 0, 1e-5);
    EXPECT_NEAR(own.d, -1, 1e-5);
    const SkelBone& tail = sk.bones[5];
    EXPECT_NEAR(tail.c, -2, 1e-5);
}

TEST(SkeletonToolFiles, CurvesAndKeysOfEveryTimeline) {
    // The share along a key's curve: stepped holds, straight is t, and a Bezier curve follows its
    // control points (one whose points lie on the diagonal is straight too).
    SkelKey k;
    k.curve = SKEL_CURVE_STEPPED;
    EXPECT_EQ(SkelKey_Curve(k, 0.7f), 0);
    k.curve = SKEL_CURVE_LINEAR;
    EXPECT_FLOAT_EQ(SkelKey_Curve(k, 0.7f), 0.7f);
    k.curve = SKEL_CURVE_BEZIER;
    const float straight[4] = {1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3};
    std::copy(straight, straight + 4, k.bezier);
    for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(SkelKey_Curve(k, t), t, 1e-5) << t;
    // (0, 0.5) and (1, 1): at s = 1/2 the curve is at x 1/2, y 11/16.
    const float ease[4] = {0, 0.5f, 1, 1};
    std::copy(ease, ease + 4, k.bezier);
    EXPECT_NEAR(SkelKey_Curve(k, 0.5f), 0.6875f, 1e-5);

    Loaded l(kToolSkeleton, kToolAtlas);
    ASSERT_TRUE(l.ok) << l.error;
    const SkelAnimation& swing = *l.data.FindAnimation("swing");
    EXPECT_FLOAT_EQ(swing.duration, 1.0f);
    CSkeleton sk(l.data);
    SkelAnimation_Apply(swing, sk, 0.5f, false, 1.0f);
    // -285.3 to -311.9 along the curve: 11/16 of the shorter way, -26.6 degrees (on the bone's
    // setup 90).
    EXPECT_NEAR(Normal(sk.bones[5].rotation), Normal(90 - 285.3f - 26.6f * 0.6875f), 1e-3);
    // 350 to 10 goes through 0, not through 180.
    EXPECT_NEAR(Normal(sk.bones[7].rotation), 0, 1e-3);
    // IK key: mix and bend.
    EXPECT_FLOAT_EQ(sk.ikMix[0], 0.5f);
    EXPECT_EQ(sk.ikBend[0], -1);
    // Draw order: slot a moved two places on, the others keep their order.
    EXPECT_EQ(sk.drawOrder, (std::vector<int32_t>{1, 2, 0, 3}));
    // Deformation: the mesh's second vertex half way back from (15, 5) to (10, 0); the weighted
    // mesh's stepped key moves its first weight by (1, 1).
    sk.UpdateWorldTransform();
    float w[6];
    sk.ComputeWorldVertices(1, *sk.slots[1].attachment, w);
    EXPECT_NEAR(w[2], 12.5f, 1e-4);
    EXPECT_NEAR(w[3], -2.5f, 1e-4);
    EXPECT_NEAR(w[0], 0, 1e-4);
    sk.ComputeWorldVertices(2, *sk.slots[2].attachment, w);
    EXPECT_NEAR(w[0], 2, 1e-4);
    EXPECT_NEAR(w[1], -3, 1e-4);
    // At the end: the setup order and vertices.
    SkelAnimation_Apply(swing, sk, 1.0f, false, 1.0f);
    EXPECT_EQ(sk.drawOrder, (std::vector<int32_t>{0, 1, 2, 3}));
    sk.UpdateWorldTransform();
    sk.ComputeWorldVertices(1, *sk.slots[1].attachment, w);
    EXPECT_NEAR(w[2], 10, 1e-4);
    // Another attachment on the slot drops the deformation.
    sk.SetAttachment(1, sk.slots[0].attachment);
    EXPECT_TRUE(sk.slots[1].deform.empty());
    sk.SetSlotsToSetupPose();
    EXPECT_EQ(sk.slots[1].attachment->name, "cape");
}

TEST(SkeletonToolFiles, EventKeysReachTheListenerOnceEachLoop) {
    Loaded l(kToolSkeleton, kToolAtlas);
    ASSERT_TRUE(l.ok) << l.error;
    struct Heard {
        std::vector<std::string> events;
    } heard;
    CSkelMixes mixes;
    CSkeleton sk(l.data);
    CSkelAnimState state(mixes);
    state.listener.user = &heard;
    state.listener.fire = [](void* user, int32_t track, const SkelEventData& e, const SkelKey& k) {
        static_cast<Heard*>(user)->events.push_back(std::to_string(track) + " " + e.name + " " +
                                                    std::to_string(k.intValue) + " " + std::to_string(k.floatValue) +
                                                    " " + k.stringValue);
    };
    state.SetAnimation(1, l.data.FindAnimation("swing"), true);
    state.Update(0.3f);
    state.Apply(sk);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"1 beat 0 0.000000 ", "1 step 3 0.500000 left"}));
    heard.events.clear();
    state.Apply(sk);  // no time passed: nothing again
    state.Update(0.5f);
    state.Apply(sk);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"1 step 7 0.500000 right"}));
    heard.events.clear();
    // Round the loop's end: its start again.
    state.Update(0.3f);
    state.Apply(sk);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"1 beat 0 0.000000 "}));
}

TEST(SkeletonToolFiles, BadToolTextsSayWhy) {
    const std::string head = R"({"bones": [{"name": "r"}, {"name": "c", "parent": "r"}, {"name": "d", "parent": "r"}],
        "slots": [{"name": "s", "bone": "r"}, {"name": "t", "bone": "r"}], )";
    const struct {
        std::string json;
        const char* error;
    } bad[] = {
        {head + R"("ik": [{"name": "k", "bones": [], "target": "r"}]})", "IK constraint needs one or two bones: k"},
        {head + R"("ik": [{"name": "k", "bones": ["c", "d"], "target": "r"}]})",
         "IK bones are not a parent and its child: k"},
        {head + R"("ik": [{"name": "k", "bones": ["c"], "target": "x"}]})", "IK target not found: x (k)"},
        {head + R"("ik": [{"name": "k", "bones": ["q"], "target": "r"}]})", "IK bone not found: q (k)"},
        {head + R"("animations": {"w": {"ik": {"z": []}}}})", "animation IK constraint not found: z (w)"},
        {head + R"("animations": {"w": {"events": [{"time": 0, "name": "boom"}]}}})", "event not found: boom (w)"},
        {head + R"("animations": {"w": {"bones": {"r": {"rotate": [{"time": 0, "curve": [0, 1]}]}}}}})",
         "curve is not four numbers: w"},
        {head + R"("animations": {"w": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 5}]}]}}})",
         "draw order offset leaves the slots: s (w)"},
        {head + R"("animations": {"w": {"drawOrder": [{"time": 0, "offsets": [{"slot": "t", "offset": -1},
            {"slot": "s", "offset": 1}]}]}}})",
         "draw order slots out of order: s (w)"},
        {head + R"("animations": {"w": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 1},
            {"slot": "t", "offset": 0}]}]}}})",
         "draw order offset leaves the slots: t (w)"},
        {head + R"("animations": {"w": {"drawOrder": [{"time": 0, "offsets": [{"slot": "x"}]}]}}})",
         "draw order slot not found: x (w)"},
        {head + R"("skins": {"default": {"s": {"m": {"type": "mesh", "path": "arm", "uvs": [0,0,1,0,1,1],
            "triangles": [0,1,2], "vertices": [0,0,1,0,1,1]}}}},
            "animations": {"w": {"ffd": {"default": {"s": {"m": [{"time": 0, "offset": 4, "vertices": [1,2,3]}]}}}}}})",
         "deformation vertices do not fit the attachment: w"},
        {head + R"("skins": {"default": {"s": {"b": {"type": "boundingbox", "vertices": [0,0,1,0,1,1]}}}},
            "animations": {"w": {"ffd": {"default": {"s": {"b": [{"time": 0}]}}}}}})",
         "deformation names no mesh: b (w)"},
        {head + R"("animations": {"w": {"ffd": {"night": {}}}}})", "deformation skin not found: night (w)"},
    };
    for (const auto& c : bad) {
        Loaded l(c.json.c_str());
        EXPECT_FALSE(l.ok) << c.json;
        EXPECT_EQ(l.error, c.error) << c.json;
        EXPECT_TRUE(l.data.ik.empty());
    }
}
