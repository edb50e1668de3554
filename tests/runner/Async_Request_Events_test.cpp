// The asynchronous phase: posted requests become asynchronous events with async_load, and the
// phase destroys only the map it made.
#include "ObjectRoom_Fixture.h"

#include "data/DS_Map.h"

namespace {

int32_t s_seenAsyncLoad = -2;
int32_t s_keptMap = -1;

void T_AsyncLoad(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    s_seenAsyncLoad = g_RunnerGameState.asyncLoadMap;
    RValue_SetReal(r, g_RunnerGameState.asyncLoadMap);
}
void T_Keep(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { s_keptMap = static_cast<int32_t>(a[0].val); }

class AsyncTest : public ObjectRoomTest {
protected:
    void SetUp() override {
        ObjectRoomTest::SetUp();
        Function_Add("t_async_load", T_AsyncLoad, 0, 0);
        Function_Add("t_keep", T_Keep, 1, 0);
        s_seenAsyncLoad = -2;
        s_keptMap = -1;
        ObjectDesc o;
        o.name = "listener";
        o.events = {{7, 72, 0}};
        objects.push_back(o);
        RoomDesc r;
        r.name = "r";
        r.instances = {{10, 10, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}, {20, 10, 0, 100002, -1, 1, 1, 0xFFFFFFFF, 0}};
        rooms.push_back(r);
    }
};

}  // namespace

TEST_F(AsyncTest, PostedEventReachesEveryListenerAndTheMapIsDestroyedAfter) {
    ASSERT_TRUE(Load(".code saveload\n    call.i t_async_load 0\n    popz.v\n    push.s \"event\"\n    conv.s.v\n"
                     "    call.i show_debug_message 1\n    popz.v\n    exit.i\n"));
    StartGame();
    const int32_t map = CreateDsMap(1, "status", 1.0, nullptr);
    Async_PostEvent(map, 72);
    EXPECT_EQ(Out(), "");
    Tick();
    EXPECT_EQ(Out(), "event\nevent\n");
    EXPECT_EQ(s_seenAsyncLoad, map);
    EXPECT_EQ(DsMap_Get(map), nullptr);
    EXPECT_EQ(g_RunnerGameState.asyncLoadMap, -1);
    EXPECT_EQ(g_pHttpRequests, nullptr);
}

TEST_F(AsyncTest, AMapMadeByTheScriptAfterDestroyingAsyncLoadSurvives) {
    // The script destroys async_load and makes a new map, which takes the freed id.
    ASSERT_TRUE(Load(".code saveload\n    call.i t_async_load 0\n    call.i ds_map_destroy 1\n    popz.v\n"
                     "    call.i ds_map_create 0\n    call.i t_keep 1\n    popz.v\n    exit.i\n"));
    objects[0].events.clear();
    StartGame();
    // One listener only: the second would destroy the script's new map itself.
    Instance_SetMarked(Run_Room->active.tail, 1);
    Run_Room->RemoveMarked();
    const int32_t map = CreateDsMap(1, "status", 1.0, nullptr);
    Async_PostEvent(map, 72);
    Tick();
    ASSERT_EQ(s_seenAsyncLoad, map);
    ASSERT_EQ(s_keptMap, map) << "the new map did not reuse the id; the case is not exercised";
    EXPECT_NE(DsMap_Get(s_keptMap), nullptr);
    DsMap_Destroy(s_keptMap);
}

TEST_F(AsyncTest, PostsAreDeliveredInOrderAndUnperformedNumbersStillFreeTheMap) {
    ASSERT_TRUE(Load(".code saveload\n    call.i t_async_load 0\n    call.i t_keep 1\n    popz.v\n    exit.i\n"));
    StartGame();
    const int32_t a = CreateDsMap(1, "n", 1.0, nullptr);
    const int32_t b = CreateDsMap(1, "n", 2.0, nullptr);
    const int32_t networking = CreateDsMap(1, "n", 3.0, nullptr);
    Async_PostEvent(a, 72);
    Async_PostEvent(networking, 68);  // has a dispatcher of its own: not performed here
    Async_PostEvent(b, 72);
    Tick();
    EXPECT_EQ(s_keptMap, b);  // b came last
    EXPECT_EQ(DsMap_Get(a), nullptr);
    EXPECT_EQ(DsMap_Get(b), nullptr);
    EXPECT_EQ(DsMap_Get(networking), nullptr);
}

TEST_F(AsyncTest, RequestsThatAreNotDoneStayAndInactiveOnesAreSkipped) {
    ASSERT_TRUE(Load(".code saveload\n    exit.i\n"));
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
