// The live tiles of a room (growth, ids, order, the layer operations by depth) and the run-time
// layers built at room start from the rooms' layer descriptions (order, placement of instances,
// the pools and the tile store), on rooms loaded through the chunk walk.
#include "ObjectRoom_Fixture.h"

#include "data/Buffer.h"
#include "runner/Game_Save.h"
#include "runner/Room_Layers.h"

#include <vector>

namespace {

RoomTile TileAt(float x, float y, int32_t w, int32_t h, float depth) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.depth = depth;
    return t;
}

std::vector<int32_t> Ids(const CRoom& room) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < room.tileCount; ++i) ids.push_back(room.tiles[i].id);
    return ids;
}

std::vector<int32_t> LayerDepths() {
    std::vector<int32_t> depths;
    for (CLayer* l = Layers_First(); l != nullptr; l = l->next) depths.push_back(l->depth);
    return depths;
}

std::vector<int32_t> LayerIds() {
    std::vector<int32_t> ids;
    for (CLayer* l = Layers_First(); l != nullptr; l = l->next) ids.push_back(l->id);
    return ids;
}

RoomLayerSpec Layer(int32_t id, int32_t kind, int32_t depthNumber) {
    RoomLayerSpec l;
    l.id = id;
    l.kind = kind;
    l.depthNumber = depthNumber;
    if (kind == 1) l.background = 0;
    return l;
}

}  // namespace

class RoomTilesTest : public ::testing::Test {
protected:
    CRoom* room = nullptr;
    void SetUp() override { room = Room_New(); }
    void TearDown() override { Room_Delete(room); }
};

TEST_F(RoomTilesTest, TheArrayGrowsByTenTakesNewIdsAndIsFreedWithItsLastTile) {
    const int32_t firstId = g_LastTileId + 1;
    for (int i = 0; i < 10; ++i) room->AddTile(TileAt(0, 0, 16, 16, 0));
    EXPECT_EQ(room->tileCapacity, 10);
    EXPECT_EQ(room->AddTile(TileAt(0, 0, 16, 16, 0)), 10);
    EXPECT_EQ(room->tileCapacity, 20);
    EXPECT_EQ(room->tiles[0].id, firstId);
    EXPECT_EQ(room->tiles[10].id, firstId + 10);
    EXPECT_EQ(room->FindTile(firstId + 3), 3);
    EXPECT_EQ(room->FindTile(12345), -1);

    room->DeleteTile(3);
    EXPECT_EQ(room->tileCount, 10);
    EXPECT_EQ(room->tiles[3].id, firstId + 4);
    room->DeleteTile(-1);
    room->DeleteTile(10);
    EXPECT_EQ(room->tileCount, 10);
    while (room->tileCount > 0) room->DeleteTile(0);
    EXPECT_EQ(room->tiles, nullptr);
    EXPECT_EQ(room->tileCapacity, 0);
    EXPECT_EQ(room->AddTile(TileAt(0, 0, 16, 16, 0)), 0);
    EXPECT_EQ(room->tileCapacity, 10);
}

TEST_F(RoomTilesTest, SortingDrawsTheDeepestFirstAndKeepsEqualDepthsInOrder) {
    const int32_t a = g_LastTileId + 1;
    room->AddTile(TileAt(0, 0, 16, 16, 100));
    room->AddTile(TileAt(0, 0, 16, 16, 1000));
    room->AddTile(TileAt(0, 0, 16, 16, 100));
    room->AddTile(TileAt(0, 0, 16, 16, -5));
    room->SortTiles();
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{a + 1, a, a + 2, a + 3}));
    room->SortTiles();  // already in order: nothing moves
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{a + 1, a, a + 2, a + 3}));
}

TEST_F(RoomTilesTest, TheLayerOperationsActOnTheTilesAtOneDepth) {
    const int32_t a = g_LastTileId + 1;
    room->AddTile(TileAt(0, 0, 16, 16, 10));    // a: holds (0..15, 0..15)
    room->AddTile(TileAt(16, 0, 16, 16, 10));   // a+1: right of it
    room->AddTile(TileAt(0, 0, 16, 16, 20));    // a+2: another depth
    room->AddTile(TileAt(-8, -8, 32, 32, 10));  // a+3: same centre as a
    struct Case {
        float x, y;
        int32_t found;  // index, -1 none
    };
    // The left and top edges are inside, the right and bottom ones outside; of equally near
    // centres the earlier tile wins.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {15.5f, 15.5f, 0}, {16, 4, 1}, {31.9f, 0, 1}, {32, 0, -1},
                                           {4, 16, 3}, {8, 8, 0}, {-8, -8, 3}, {24, 24, -1}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(room->TileLayerFind(10, c.x, c.y), c.found);
    }
    EXPECT_EQ(room->TileLayerFind(20, 8, 8), 2);

    room->TileLayerShift(10, 0.5f, 0);
    EXPECT_FLOAT_EQ(room->tiles[1].x, 16.5f);
    EXPECT_FLOAT_EQ(room->tiles[2].x, 0.0f);
    room->TileLayerHide(10);
    EXPECT_EQ(room->tiles[0].visible + room->tiles[1].visible + room->tiles[3].visible, 0);
    EXPECT_EQ(room->tiles[2].visible, 1);
    room->TileLayerShow(10);
    EXPECT_EQ(room->tiles[0].visible, 1);

    room->DeleteTileLayerAt(10, 20, 4);  // a+1 and a+3 hold the point
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{a, a + 2}));
    room->TileLayerDepth(20, 10);
    room->DeleteTileLayer(10);
    EXPECT_EQ(room->tileCount, 0);
    EXPECT_EQ(room->tiles, nullptr);
}

class RoomLayersTest : public ObjectRoomTest {
protected:
    void TearDown() override {
        ObjectRoomTest::TearDown();
        Layers_ReleaseAll();
    }

    // One object and a room holding `layers` and an instance at (10, 10).
    bool LoadRoom(std::vector<RoomLayerSpec> layers, int32_t instanceLayer = -1) {
        ObjectDesc o;
        o.name = "obj";
        objects.push_back(o);
        RoomDesc r;
        r.name = "layered";
        RoomInstanceDesc i;
        i.id = 200001;
        r.instances.push_back(i);
        for (RoomLayerSpec& l : layers)
            if (l.id == instanceLayer) l.instanceIds.push_back(i.id);
        r.layers = std::move(layers);
        rooms.push_back(r);
        return Load(".code nothing\n    exit.i\n");
    }
};

TEST_F(RoomLayersTest, LayersListByAscendingDepthAndEqualDepthsKeepTheirFileOrder) {
    ASSERT_TRUE(LoadRoom({Layer(1, 1, 2), Layer(2, 1, 1), Layer(3, 1, 0), Layer(4, 1, 1), Layer(5, 2, 7)}));
    StartGame();
    EXPECT_EQ(LayerDepths(), (std::vector<int32_t>{100, 200, 200, 300}));
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{3, 2, 4, 1}));  // layer 5 lists nothing: no layer
    // The instance names no layer: it goes on the lowest.
    CInstance* inst = Instance_Lookup(200001);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->layer, 3);
    EXPECT_EQ(inst->onLayer, 1);
}

TEST_F(RoomLayersTest, AnInstanceGoesOnItsLayerOrTheLowestAndLeavesItWhenDestroyed) {
    RoomLayerSpec tiles = Layer(9, 3, 0);
    tiles.tiles.push_back(RoomTile_Fields(0, 0, 0, 0, 0, 16, 16, 0, 10000001));
    ASSERT_TRUE(LoadRoom({Layer(7, 2, 3), tiles, Layer(8, 1, 5)}, 7));
    StartGame();
    CInstance* placed = Instance_Lookup(200001);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->layer, 7);
    EXPECT_EQ(placed->onLayer, 1);
    // An instance without a layer joins the layer of lowest depth.
    CInstance* made = Run_Room->CreateInstance(0, 0, 0);
    EXPECT_EQ(made->layer, 9);
    EXPECT_EQ(made->onLayer, 1);
    EXPECT_EQ(Layer_Find(9)->elements.count, 2);  // its tiles and the instance
    Run_Room->DeleteInstance(made);
    EXPECT_EQ(Layer_Find(9)->elements.count, 1);
    const CLayerElement* e = Layer_Find(9)->elements.head;
    ASSERT_EQ(e->kind, LAYER_ELEMENT_TILES);
    EXPECT_EQ(e->tiles[0].id, 10000001);
    EXPECT_EQ(e->tiles[0].width, 16);
    // Room end gives everything back and takes the instance off its layer.
    Room_End(false);
    EXPECT_EQ(Layers_Count(), 0);
}

TEST_F(RoomLayersTest, AGameLoadPutsTheRestoredInstancesOnTheirLayers) {
    // The save holds no layers: the loaded room takes its descriptions from the game file; the
    // instance they list goes back to its layer (8), one made at run time to the lowest (9, the
    // tile layer). Each layer holds each of its instances once.
    RoomLayerSpec tiles = Layer(9, 3, 0);
    tiles.tiles.push_back(RoomTile_Fields(0, 0, 0, 0, 0, 16, 16, 0, 10000001));
    ASSERT_TRUE(LoadRoom({Layer(8, 2, 5), tiles}, 8));
    StartGame();
    g_LastInstanceId = 200001;  // as a game file's header has it: no room instance above the counter
    const int32_t made = Run_Room->CreateInstance(0, 0, 0)->id;
    const int32_t buffer = Buffer_Create(1024, buffer_grow, 1);
    ASSERT_TRUE(Game_SaveBuffer(buffer));
    Buffer_Get(buffer)->Seek(0, 0);
    ASSERT_TRUE(Game_LoadBuffer(buffer));
    ASSERT_TRUE(Game_ProcessQueuedLoad());
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{9, 8}));
    for (const auto& [id, layer] : {std::pair<int32_t, int32_t>{200001, 8}, std::pair<int32_t, int32_t>{made, 9}}) {
        SCOPED_TRACE(id);
        CInstance* inst = Instance_Lookup(id);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->layer, layer);
        EXPECT_EQ(inst->onLayer, 1);
        int32_t onIt = 0, instances = 0;
        for (const CLayerElement* e = Layer_Find(layer)->elements.head; e != nullptr; e = e->next) {
            instances += e->kind == LAYER_ELEMENT_INSTANCE ? 1 : 0;
            onIt += e->instance == inst ? 1 : 0;
        }
        EXPECT_EQ(instances, 1);
        EXPECT_EQ(onIt, 1);
    }
    Buffer_FreeAll();
}

TEST_F(RoomLayersTest, FortyLayersAndTwoThousandTilesGrowThePoolsAndTheTileStore) {
    std::vector<RoomLayerSpec> layers;
    for (int32_t i = 0; i < 40; ++i) layers.push_back(Layer(100 + i, 1, i));
    RoomLayerSpec tiles = Layer(1, 3, 50);
    for (int32_t i = 0; i < 2000; ++i) tiles.tiles.push_back(RoomTile_Fields(i, 0, 0, 0, 0, 8, 8, 0, 10000001 + i));
    layers.push_back(tiles);
    ASSERT_TRUE(LoadRoom(layers));
    StartGame();
    const LayerPoolStats first = Layers_PoolStats();
    EXPECT_EQ(Layers_Count(), 41);
    EXPECT_EQ(first.layersMade, 64);  // 32, then 32 more
    EXPECT_EQ(first.backgroundsMade, 64);
    EXPECT_EQ(first.tileCapacity, 2048);
    EXPECT_EQ(first.tilesUsed, 2000);
    // The tiles moved with the store: the element reads them in the grown array.
    const CLayerElement* e = Layer_Find(1)->elements.head;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tiles[1999].id, 10000001 + 1999);
    // The next visit reuses the pools and the store: nothing grows.
    Room_End(false);
    EXPECT_EQ(Layers_PoolStats().tilesUsed, 0);
    Room_Start(0, false);
    const LayerPoolStats again = Layers_PoolStats();
    EXPECT_EQ(again.layersMade, 64);
    EXPECT_EQ(again.tileCapacity, 2048);
    EXPECT_EQ(again.tilesUsed, 2000);
}

TEST_F(RoomLayersTest, StoredTilesOfTheRoomBecomeItsLiveTiles) {
    ObjectDesc o;
    objects.push_back(o);
    RoomDesc r;
    r.name = "tiled";
    r.tiles.push_back(RoomTile_Fields(4, 8, 0, 1, 2, 16, 32, 50, 10000007, 2.0f, 1.0f, 0x80FF0000u));
    r.tiles.push_back(RoomTile_Fields(0, 0, 0, 0, 0, 16, 16, 1000, 10000008));
    rooms.push_back(r);
    ASSERT_TRUE(Load(".code nothing\n    exit.i\n"));
    StartGame();
    ASSERT_EQ(Run_Room->tileCount, 2);
    const RoomTile& t = Run_Room->tiles[0];
    EXPECT_EQ(t.id, 10000007);
    EXPECT_FLOAT_EQ(t.x, 4);
    EXPECT_FLOAT_EQ(t.y, 8);
    EXPECT_EQ(t.left, 1);
    EXPECT_EQ(t.top, 2);
    EXPECT_EQ(t.height, 32);
    EXPECT_FLOAT_EQ(t.depth, 50);
    EXPECT_FLOAT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.blend, 0xFF0000);
    EXPECT_NEAR(t.alpha, 128.0 / 255.0, 1e-6);
    EXPECT_EQ(t.visible, 1);
}
