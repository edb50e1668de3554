// The asynchronous phase: posted requests become asynchronous events whose game code reads
// async_load, and the phase destroys only the map it made.
#include "ObjectRoom_Fixture.h"

#include "data/DS_Map.h"

using namespace e2e;

namespace {

// A "listener" object whose asynchronous save/load event (7, 72) runs `body`, with two
// instances in the room (one with `single`).
class AsyncTest : public ObjectRoomTest {
protected:
    void Listeners(bool single = false) {
        ObjectDesc o;
        o.name = "listener";
        o.events = {{7, 72, 0}};
        objects.push_back(o);
        RoomDesc r;
        r.name = "r";
        r.instances = {{10, 10, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}};
        if (!single) r.instances.push_back({20, 10, 0, 100002, -1, 1, 1, 0xFFFFFFFF, 0});
        rooms.push_back(r);
    }
};

// async_load as game code reads it.
std::string AsyncLoad() { return Var(BuiltinVar("async_load")); }

// Prints async_load's id and its "n" entry, a line each.
std::string ShowAsyncLoad() { return Show(AsyncLoad()) + Show(Call("ds_map_find_value", {AsyncLoad(), Text("n")})); }

}  // namespace

TEST_F(AsyncTest, PostedEventReachesEveryListenerAndTheMapIsDestroyedAfter) {
    Listeners();
    ASSERT_TRUE(Load(Entry("saveload", ShowAsyncLoad())));
    StartGame();
    const int32_t map = CreateDsMap(1, "n", 7.0, nullptr);
    Async_PostEvent(map, 72);
    EXPECT_EQ(Out(), "");
    Tick();
    const std::string seen = std::to_string(map) + "\n7\n";
    EXPECT_EQ(Out(), seen + seen);
    EXPECT_EQ(DsMap_Get(map), nullptr);
    EXPECT_EQ(g_RunnerGameState.asyncLoadMap, -1);
    EXPECT_EQ(g_pHttpRequests, nullptr);
}

TEST_F(AsyncTest, AMapMadeByTheScriptAfterDestroyingAsyncLoadSurvives) {
    // The one listener destroys async_load and makes a new map, which takes the freed id; it
    // prints both ids.
    Listeners(true);
    ASSERT_TRUE(
        Load(Entry("saveload", Show(AsyncLoad()) + Do("ds_map_destroy", {AsyncLoad()}) + Show(Call("ds_map_create")))));
    StartGame();
    const int32_t map = CreateDsMap(1, "n", 1.0, nullptr);
    Async_PostEvent(map, 72);
    Tick();
    const std::string id = std::to_string(map);
    ASSERT_EQ(Out(), id + "\n" + id + "\n") << "the new map did not reuse the id; the case is not exercised";
    EXPECT_NE(DsMap_Get(map), nullptr);
    DsMap_Destroy(map);
}

TEST_F(AsyncTest, PostsAreDeliveredInOrderAndUnperformedNumbersStillFreeTheMap) {
    Listeners(true);
    ASSERT_TRUE(Load(Entry("saveload", ShowAsyncLoad())));
    StartGame();
    const int32_t a = CreateDsMap(1, "n", 1.0, nullptr);
    const int32_t b = CreateDsMap(1, "n", 2.0, nullptr);
    const int32_t networking = CreateDsMap(1, "n", 3.0, nullptr);
    const int32_t c = CreateDsMap(1, "n", 4.0, nullptr);
    Async_PostEvent(a, 72);
    Async_PostEvent(networking, 68);  // has a dispatcher of its own: not performed here
    Async_PostEvent(b, 72);
    Async_PostEvent(c, 72);
    Tick();
    EXPECT_EQ(Out(), std::to_string(a) + "\n1\n" + std::to_string(b) + "\n2\n" + std::to_string(c) + "\n4\n");
    EXPECT_EQ(DsMap_Get(a), nullptr);
    EXPECT_EQ(DsMap_Get(b), nullptr);
    EXPECT_EQ(DsMap_Get(c), nullptr);
    EXPECT_EQ(DsMap_Get(networking), nullptr);
}

TEST_F(AsyncTest, RequestsThatAreNotDoneStayAndInactiveOnesAreSkipped) {
    Listeners();
    ASSERT_TRUE(Load(Entry("saveload", "")));
    StartGame();
    HTTP_REQ_CONTEXT* running = new HTTP_REQ_CONTEXT("http://x", 4, nullptr, nullptr, nullptr, true);
    HTTP_REQ_CONTEXT* inactive = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    inactive->active = 0;
    inactive->state = ASYNC_STATE_DONE;
    EXPECT_EQ(running->buffer[3], 0xFF);
    EXPECT_EQ(inactive->id, running->id + 1);
    Tick();
    EXPECT_EQ(g_pHttpRequests, running);
    EXPECT_EQ(running->next, inactive);
}
