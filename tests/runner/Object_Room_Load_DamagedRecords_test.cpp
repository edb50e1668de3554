// Damaged records of the object and room chunks: each fails the load with one message that
// names the chunk and the file offset of the field that is wrong (the offset that leads
// nowhere, the count that does not fit), and leaves nothing half loaded.
#include "ObjectRoom_Fixture.h"
#include "support/FileBytes.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using file_bytes::Get32;
using file_bytes::Payload;
using file_bytes::Put32;

// Where the records of the test game lie, from the offsets in its chunks (field offsets as the
// file format gives them).
struct Layout {
    uint32_t objt, object0, object1, stepList, stepEntry;
    uint32_t room, entry, views, instances, layers, instanceLayer, tileLayer;
    explicit Layout(const std::vector<uint8_t>& b) {
        objt = Payload(b, "OBJT");
        object0 = Get32(b, objt + 4);
        object1 = Get32(b, objt + 8);
        // Version 14: the event type count at 80, then the list offsets; the step list is type 3.
        stepList = Get32(b, object0 + 84 + 4 * 3);
        stepEntry = Get32(b, stepList + 4);
        room = Payload(b, "ROOM");
        entry = Get32(b, room + 4);
        views = Get32(b, entry + 44);
        instances = Get32(b, entry + 48);
        layers = Get32(b, entry + 88);
        instanceLayer = Get32(b, layers + 4);
        tileLayer = Get32(b, layers + 8);
    }
};

constexpr uint32_t kFar = 0x7FFFFFF0u;  // an offset beyond any test file
constexpr uint32_t kHuge = 0x10000000u;  // a count beyond any test file

class DamagedRecords : public ObjectRoomTest {
protected:
    void SetUp() override {
        // Set up afresh for each case of a table.
        builder = CGameBuilder();
        objects.clear();
        rooms.clear();
        ObjectRoomTest::SetUp();
        objects.push_back(Object("obj_a", {{EVENT_STEP, 0, 0}}));
        objects.push_back(Object("obj_b", {{EVENT_CREATE, 0, 0}}, 0));
        RoomDesc r;
        r.name = "rm";
        r.caption = "caption";
        r.views.resize(1);
        r.instances.push_back({});
        r.instances.back().id = 100001;
        RoomLayerSpec instancesLayer;
        instancesLayer.instanceIds = {100001};
        RoomLayerSpec tilesLayer;
        tilesLayer.kind = 3;
        tilesLayer.tiles = {std::vector<int32_t>(12, 1)};
        r.layers = {instancesLayer, tilesLayer};
        rooms.push_back(r);
    }
    static ObjectDesc Object(const std::string& name, std::vector<ObjectEventDesc> events, int32_t parent = -1) {
        ObjectDesc o;
        o.name = name;
        o.events = std::move(events);
        o.parent = parent;
        return o;
    }
};

TEST_F(DamagedRecords, TheLoadLoadsTheUndamagedGame) {
    ASSERT_TRUE(Load(PrintCode("s", "s"))) << GameFile_LastError();
    ASSERT_NE(Object_Lookup(1), nullptr);
    EXPECT_EQ(Object_Lookup(1)->parent, 0);
    ASSERT_NE(Room_Get(0), nullptr);
    EXPECT_EQ(Room_Get(0)->layerDescs.size(), 2u);
}

TEST_F(DamagedRecords, EachFailsNamingTheChunkAndTheFieldsOffset) {
    struct Case {
        const char* what;
        const char* chunk;
        // Spoils the file; answers the file offset the error must name.
        std::function<uint32_t(std::vector<uint8_t>&, const Layout&)> spoil;
    };
    // Writes v at the offset and expects the error there.
    auto at = [](uint32_t Layout::*record, uint32_t field, uint32_t v) {
        return [=](std::vector<uint8_t>& b, const Layout& l) {
            Put32(b, l.*record + field, v);
            return l.*record + field;
        };
    };
    const Case cases[] = {
        {"object count beyond the chunk", "OBJT", at(&Layout::objt, 0, kHuge)},
        {"object record offset outside the file", "OBJT", at(&Layout::objt, 4, kFar)},
        {"object record running past the end", "OBJT",
         [](std::vector<uint8_t>& b, const Layout& l) {
             Put32(b, l.objt + 8, static_cast<uint32_t>(b.size() - 40));
             return l.objt + 8;
         }},
        {"object name outside the file", "OBJT", at(&Layout::object0, 0, kFar)},
        {"negative shape point count", "OBJT", at(&Layout::object0, 64, 0xFFFFFFFFu)},
        {"shape points past the end", "OBJT", at(&Layout::object0, 64, kHuge)},
        {"thirteen event types", "OBJT", at(&Layout::object0, 80, 13)},
        {"negative event type count", "OBJT", at(&Layout::object0, 80, 0xFFFFFFFFu)},
        {"event list offset outside the file", "OBJT", at(&Layout::object0, 84 + 4 * 3, kFar)},
        {"event list count past the end", "OBJT", at(&Layout::stepList, 0, kHuge)},
        {"event entry offset outside the file", "OBJT", at(&Layout::stepList, 4, kFar)},
        {"negative sub-event", "OBJT", at(&Layout::stepEntry, 0, 0xFFFFFFFFu)},
        {"sub-event beyond any sane table", "OBJT", at(&Layout::stepEntry, 0, 0x7FFFFFFFu)},
        {"event without an action", "OBJT", at(&Layout::stepEntry, 4, 0)},
        {"action record outside the file", "OBJT", at(&Layout::stepEntry, 8, kFar)},
        {"parents forming a cycle", "OBJT", at(&Layout::object0, 24, 1)},
        {"room count beyond the chunk", "ROOM", at(&Layout::room, 0, kHuge)},
        {"room entry offset outside the file", "ROOM", at(&Layout::room, 4, kFar)},
        {"room name outside the file", "ROOM", at(&Layout::entry, 0, kFar)},
        {"room caption outside the file", "ROOM", at(&Layout::entry, 4, kFar)},
        {"view list outside the file", "ROOM", at(&Layout::entry, 44, kFar)},
        {"view list count past the end", "ROOM", at(&Layout::views, 0, kHuge)},
        {"view entry outside the file", "ROOM", at(&Layout::views, 4, kFar)},
        {"instance entry running past the end", "ROOM",
         [](std::vector<uint8_t>& b, const Layout& l) {
             Put32(b, l.instances + 4, static_cast<uint32_t>(b.size() - 8));
             return l.instances + 4;
         }},
        {"tile list outside the file", "ROOM", at(&Layout::entry, 52, kFar)},
        {"layer list outside the file", "ROOM", at(&Layout::entry, 88, kFar)},
        {"layer entry outside the file", "ROOM", at(&Layout::layers, 4, kFar)},
        {"negative instance layer count", "ROOM", at(&Layout::instanceLayer, 12, 0xFFFFFFFFu)},
        {"instance layer ids past the end", "ROOM", at(&Layout::instanceLayer, 12, kHuge)},
        {"layer tile list outside the file", "ROOM", at(&Layout::tileLayer, 12, kFar)},
        {"background layer running past the end", "ROOM",
         [](std::vector<uint8_t>& b, const Layout& l) {
             // The last 16 bytes of the file read as a layer of kind 1, which needs 56.
             const uint32_t last = static_cast<uint32_t>(b.size() - 16);
             Put32(b, last + 4, 1);
             Put32(b, l.layers + 4, last);
             return last;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t offset = 0;
        EXPECT_FALSE(Load(PrintCode("s", "s"), {0}, [&](std::vector<uint8_t>& b) { offset = c.spoil(b, Layout(b)); }));
        const std::string expected = std::string("chunk ") + c.chunk + " at offset " + std::to_string(offset) + ": ";
        EXPECT_EQ(GameFile_LastError().rfind(expected, 0), 0u) << GameFile_LastError() << "\nexpected " << expected;
        // Nothing of a refused object chunk stays loaded.
        if (std::strcmp(c.chunk, "OBJT") == 0) {
            EXPECT_EQ(Object_Lookup(0), nullptr);
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
