// Vector sprite records of the sprite chunk, loaded as the chunk walk loads them: the sprite the
// block makes (size, box, radius, frames, masks), gradient colours, and damaged blocks, each of
// which fails the load naming the sprite chunk and the offset of the word that is wrong.
#include "DrawingFixture.h"

#include "GameBuilder_Vector.h"
#include "drawing/Sprite_Vector.h"
#include "support/FileBytes.h"

#include <functional>
#include <string>

namespace {

using file_bytes::Get32;
using file_bytes::Payload;
using file_bytes::Put32;

// The block of a vector description (the lines up to endvector).
std::vector<uint8_t> Block(const std::string& opening, const std::string& lines) {
    CDescReader reader(lines + "endvector\n");
    std::vector<std::string> words;
    std::string why;
    EXPECT_TRUE(GameDesc_SplitLine(opening, words, &why)) << why;
    std::vector<uint8_t> block;
    EXPECT_TRUE(GameDesc_VectorBlock(words, reader, &block, &why)) << why;
    return block;
}

SpriteDesc VectorSprite(const std::vector<uint8_t>& block, bool precise, int32_t ox = 4, int32_t oy = 2) {
    SpriteDesc s;
    s.name = "spr_vector";
    s.extendedKind = 1;
    s.precise = precise;
    s.originX = ox;
    s.originY = oy;
    s.bboxLeft = 1;
    s.bboxTop = 2;
    s.bboxRight = 3;
    s.bboxBottom = 4;
    s.vectorBlock = block;
    return s;
}

// One shape (a red square of 10 with a triangle index list), two frames, bounds 0..30 x 0..20,
// and optionally one run-length mask of 8 x 2 that both frames share.
const std::string kShape =
    "shape 1\nsolid 0xFFFF0000\nmesh 0 -1 verts=0,0,10,0,10,10,0,10 tris=0,1,2,0,2,3\nframe\nplace 0 1\nframe\n"
    "place 0 1\n";

class VectorSpriteLoad : public DrawingTest {
protected:
    // A vector block has no length of its own: it runs on into what follows the sprite record.
    // These files keep the order of a real game file, so that what follows the record is the same
    // for every test.
    static std::vector<uint8_t> Bytes(const SpriteDesc& s) {
        CGameBuilder b;
        b.tableOrder = true;
        std::string why;
        EXPECT_TRUE(GameBuilder_AddGraphics(b, {}, {}, {s}, &why)) << why;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(b.Build(bytes, &why)) << why;
        return bytes;
    }
};

}  // namespace

TEST_F(VectorSpriteLoad, TheSpriteFollowsTheBlockAndItsMasks) {
    // Not precise: the record's box and origin stay; the size is the bounds' right and bottom.
    ASSERT_TRUE(LoadBytes(Bytes(VectorSprite(Block("vector v bounds=0,30,0,20", kShape), false))))
        << GameFile_LastError();
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_VECTOR);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 30);
    EXPECT_EQ(s->height, 20);
    EXPECT_EQ((std::array<int32_t, 4>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(s->masksBuilt);
    EXPECT_EQ(s->GetTexture(0), -1);

    // Precise with one mask: the masks' size, the box the bounds, the record's origin, one mask
    // that both frames share. Byte 0x85 gives six solid cells, 0x00 one empty one.
    ASSERT_TRUE(LoadBytes(Bytes(VectorSprite(
        Block("vector v bounds=0,30,0,20", kShape + "masksize 8 2\nmask runs=0x85,0x00,0x85,0x00\n"), true))))
        << GameFile_LastError();
    s = Sprite_Get(0);
    EXPECT_EQ(s->width, 8);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ((std::array<int32_t, 4>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::array<int32_t, 4>{0, 0, 30, 20}));
    ASSERT_TRUE(s->masksBuilt);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->masks[0], (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
    // The radius: the farthest box corner (30, 20) from the origin (4, 2), truncated: 31.6 -> 31.
    EXPECT_EQ(s->radius, 31);
}

TEST_F(VectorSpriteLoad, ARecordOfAnEmptyBlockHasNoFrames) {
    ASSERT_TRUE(LoadBytes(Bytes(VectorSprite({}, false)))) << GameFile_LastError();
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_VECTOR);
    EXPECT_EQ(s->frameCount, 0);
}

TEST_F(VectorSpriteLoad, GradientColoursInterpolateEachChannelOnItsOwn) {
    VectorFillStyle g;
    g.type = VECTOR_FILL_GRADIENT;
    g.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    // t = 128: each term shifted separately gives 0x7F and an alpha of 0xFE.
    EXPECT_EQ(CSprite::GradientColour(g, 128), 0xFE7F7F7Fu);
    EXPECT_EQ(CSprite::GradientColour(g, -5), 0xFF000000u);
    EXPECT_EQ(CSprite::GradientColour(g, 400), 0xFFFFFFFFu);
    g.stops = {{100, 0xFF112233u}, {100, 0xFF445566u}};
    EXPECT_EQ(CSprite::GradientColour(g, 50), 0xFF112233u) << "before the first stop";
    EXPECT_EQ(CSprite::GradientColour(g, 100), 0xFF112233u) << "equal ratios: t = 0";
    EXPECT_EQ(CSprite::GradientColour(g, 200), 0xFF445566u) << "after the last stop";
    g.stops.clear();
    EXPECT_EQ(CSprite::GradientColour(g, 10), 0u);
}

TEST_F(VectorSpriteLoad, ADamagedBlockFailsTheLoadNamingTheChunkAndTheWord) {
    const std::vector<uint8_t> block = Block("vector v bounds=0,30,0,20", kShape + "masksize 8 2\nmask solid\n");
    // The block's words (version 6, no tables): 0 header, 4 version, 8 item count, 12 item type,
    // 16 id, 20..35 not read, 36 part count, 40 fill styles, 44 line styles, 48 meshes, 52 the
    // solid style (type, colour), 60 the mesh: 64 fill style, 68 line style, 72 fill vertex
    // count, 76 pairs, 80 triangles, 84 line vertices, 88 line triangles, 92..107 edge and normal
    // counts, 108 the vertices, 140 the triangle indices.
    struct Case {
        const char* what;
        uint32_t word, value;
    };
    const Case cases[] = {
        {"item count past the end", 8, 0x10000000u},
        {"negative part count", 36, 0xFFFFFFFFu},
        {"vertex count past the end", 72, 0x08000000u},
        {"triangle index of no vertex", 140, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Bytes(VectorSprite(block, true));
        const uint32_t record = Get32(bytes, Payload(bytes, "SPRT") + 4);
        const uint32_t at = record + 72 + c.word;
        Put32(bytes, at, c.value);
        EXPECT_FALSE(LoadBytes(bytes));
        const std::string expected = "chunk SPRT at offset " + std::to_string(at) + ": vector sprite: ";
        EXPECT_EQ(GameFile_LastError().rfind(expected, 0), 0u) << GameFile_LastError() << "\nexpected " << expected;
    }
    // A style index that names no style of its part is no damage: the load stands (drawing leaves
    // that fill or line out).
    for (const Case& c : {Case{"fill-style index of no style", 64, 1}, Case{"line-style index of no style", 68, 0},
                          Case{"fill-style index below -1", 64, 0xFFFFFFF0u}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Bytes(VectorSprite(block, true));
        const uint32_t record = Get32(bytes, Payload(bytes, "SPRT") + 4);
        Put32(bytes, record + 72 + c.word, c.value);
        EXPECT_TRUE(LoadBytes(bytes)) << GameFile_LastError();
    }
    // The block cut short by the end of the file.
    std::vector<uint8_t> bytes = Bytes(VectorSprite(block, true));
    bytes.resize(bytes.size() - 8);
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(GameFile_LastError().find("chunk SPRT at offset"), std::string::npos) << GameFile_LastError();
}
