// The package table in process: a chunk that lies part way leaves nothing of what was read
// before the lie, so no half-read record (an id past the limit among them) reaches the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameBuilder.h"
#include "GameBuilder_Extensions.h"
#include "foundation/GameFile_Reader.h"
#include "services/Extension_Package.h"

namespace {

// The extension chunk of built bytes, as the chunk walk hands it over.
GameFileChunk ExtensionChunk(const std::vector<uint8_t>& bytes) {
    GameFileChunk chunk{};
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "EXTN", 4) == 0) {
            std::memcpy(chunk.tag, "EXTN", 4);
            std::memcpy(chunk.tagText, "EXTN", 5);
            chunk.headOffset = static_cast<uint32_t>(at);
            chunk.payloadOffset = static_cast<uint32_t>(at + 8);
            chunk.size = size;
            chunk.payload = bytes.data() + at + 8;
            break;
        }
        at += 8 + size;
    }
    return chunk;
}

TEST(ExtensionTable, AChunkThatLiesPartWayLeavesNoPackages) {
    ExtensionPackageDesc good;
    good.name = "Good";
    good.files.resize(1);
    good.files[0].name = "lib.so";
    good.files[0].functions.resize(1);
    good.files[0].functions[0].name = "g";
    good.files[0].functions[0].exportName = "g";
    good.files[0].functions[0].id = 3;
    ExtensionPackageDesc bad = good;
    bad.name = "Bad";
    bad.files[0].functions[0].name = "h";
    bad.files[0].functions[0].id = 1 << 30;

    CGameBuilder b;
    GameBuilder_AddExtensions(b, {good, bad});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(b.Build(bytes));
    const GameFileChunk chunk = ExtensionChunk(bytes);
    ASSERT_NE(chunk.payload, nullptr);
    const CGameFileReader file(static_cast<const uint8_t*>(bytes.data()), bytes.size());

    GameFile_ClearError();
    EXPECT_FALSE(Extension_Load(file, chunk));
    EXPECT_NE(GameFile_LastError().find("extension function id 1073741824 is too large"), std::string::npos)
        << GameFile_LastError();
    EXPECT_TRUE(Extension_Packages().empty());
    EXPECT_EQ(Extension_FindFunction("g"), -1);
    EXPECT_EQ(Extension_FindFunction("h"), -1);
    // Preparing what is left makes tables for no function at all.
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_GetArgCount(3), -100);

    // Without the lie the first package is there.
    CGameBuilder whole;
    GameBuilder_AddExtensions(whole, {good});
    ASSERT_TRUE(whole.Build(bytes));
    const CGameFileReader wholeFile(static_cast<const uint8_t*>(bytes.data()), bytes.size());
    GameFile_ClearError();
    EXPECT_TRUE(Extension_Load(wholeFile, ExtensionChunk(bytes)));
    EXPECT_EQ(Extension_FindFunction("g"), 3);
    Extension_Free();
    GameFile_ClearError();
}

}  // namespace
