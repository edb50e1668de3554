// Objects and rooms written in the game description's text form.
#include "GameDesc.h"
#include "ObjectRoom_Fixture.h"

TEST_F(ObjectRoomTest, DescriptionBlocksBuildObjectsAndRooms) {
    const std::string desc = R"(
last_instance_id 300000
room_order 1 0
objects
object obj_base depth=5
  event create 0 code=0
object obj_child parent=obj_base solid
  event step begin code=1
  event collision obj_base code=1
end
rooms
room rm_other
room rm_first width=320 height=240 speed=60 caption="First" views
  instance obj_child 10 20
  instance obj_base 30 40 id=300500 xscale=2
  view x=5 w=100 h=50
end
)";
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(desc, builder, &error)) << error;
    ASSERT_TRUE(Load(PrintCode("made", "made") + PrintCode("begin", "begin"), {1, 0}));
    ASSERT_EQ(g_ObjectCount, 2);
    EXPECT_EQ(Object_Lookup(1)->parent, 0);
    EXPECT_TRUE(Object_Lookup(1)->Solid());
    EXPECT_EQ(Object_Lookup(0)->depth, 5);
    EXPECT_NE(Object_Lookup(1)->GetOwnEvent(4, 0), nullptr);
    CRoom* first = Room_Get(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->speed, 60);
    EXPECT_STREQ(first->caption, "First");
    EXPECT_TRUE(first->viewsEnabled);
    EXPECT_FLOAT_EQ(first->views[0]->xview, 5);
    EXPECT_FLOAT_EQ(first->views[0]->wview, 100);
    ASSERT_EQ(first->storedInstances.size(), 2u);
    EXPECT_EQ(first->storedInstances[0].id, 300001);
    EXPECT_EQ(first->storedInstances[1].id, 300500);
    EXPECT_FLOAT_EQ(first->storedInstances[1].xscale, 2);
    StartGame();
    EXPECT_EQ(Out(), "made\nmade\n");  // the child inherits the create event
    Step();
    EXPECT_EQ(Out(), "begin\n");
}

TEST_F(ObjectRoomTest, DescriptionBlockErrorsNameTheLine) {
    struct Case {
        const char* desc;
        const char* reason;
    } cases[] = {
        {"objects\nobject a parent=nobody\nend\n", "unknown parent object nobody"},
        {"objects\nevent step 0\nend\n", "event outside an object"},
        {"objects\nobject a\n", "line 1: objects block without \"end\""},
        {"rooms\nroom r\ninstance ghost 1 2\nend\n", "line 3: unknown object ghost"},
        {"rooms\nroom r width=wide\nend\n", "line 2: width= needs a number"},
    };
    for (const Case& c : cases) {
        CGameBuilder b;
        std::string error;
        EXPECT_FALSE(GameDesc_Parse(c.desc, b, &error)) << c.desc;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
