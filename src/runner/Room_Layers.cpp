/*
 * Keeps the layers of the running room as one linked list sorted by depth, and moves their records
 * between that list and free pools so that the next room can reuse them. Layers_BuildForRoom turns
 * the room's descriptions into layers and then hands the instances to Layer_AddInstance.
 * Layers_RemoveAll takes everything apart again and has to run before the next build, which does
 * not clear the list itself. The state is shared through s_layers. Elements point into the room's
 * descriptions, so those must not move or be freed while the layers exist.
 */
#include "runner/Room_Layers.h"

#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Room.h"
#include "runner/Room_List.h"

#include <cstring>

namespace {

// A pool of free records: pushed and taken at the head. It starts with `n` records; an empty
// pool makes `growth` more (n at first) and doubles it.
template <typename T>
struct Pool {
    T* head = nullptr;
    // Free records in the pool now; `made` counts the records allocated, taken ones included.
    int32_t count = 0;
    int32_t growth = 0;
    int32_t made = 0;
    int32_t firstGrowth = 0;

    void Start(int32_t n) {
        firstGrowth = growth = n;
        Make(n);
    }
    void Make(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Give(new T());
        made += n;
    }
    T* Take() {
        // Started with 32, the 33rd record taken without a return makes 32 more (64 made), and the
        // next shortage makes 64 (128 made).
        if (head == nullptr) {
            Make(growth);
            growth *= 2;
        }
        T* record = head;
        head = head->next;
        --count;
        record->next = nullptr;
        return record;
    }
    void Give(T* record) {
        record->prev = nullptr;
        record->next = head;
        head = record;
        ++count;
    }
    void Release() {
        // Reaches only the records that are in the pool, so records still in use have to be given
        // back first.
        while (head != nullptr) {
            T* record = head;
            head = head->next;
            delete record;
        }
        count = made = 0;
        growth = firstGrowth;
    }
};

struct LayerState {
    bool pools = false;
    CLayer* head = nullptr;
    CLayer* tail = nullptr;
    int32_t count = 0;
    Pool<CLayer> layers;
    Pool<CLayerElement> backgrounds, instances, tileElements;
    RoomTile* store = nullptr;
    int32_t storeCapacity = 0;
    int32_t storeUsed = 0;
    int32_t lastCreatedId = 0;
};
LayerState s_layers;

constexpr int32_t kFirstTileStore = 1024;

Pool<CLayerElement>& PoolOf(int32_t kind) {
    if (kind == LAYER_ELEMENT_BACKGROUND) return s_layers.backgrounds;
    if (kind == LAYER_ELEMENT_INSTANCE) return s_layers.instances;
    return s_layers.tileElements;
}

// The record is reset as a whole because it still carries the fields of its last use. Its kind
// must not change afterwards: PoolOf(e->kind) decides which pool it returns to.
CLayerElement* TakeElement(int32_t kind) {
    CLayerElement* e = PoolOf(kind).Take();
    *e = CLayerElement();
    e->kind = kind;
    return e;
}

void AppendElement(CLayer* layer, CLayerElement* e) {
    LayerElementList& list = layer->elements;
    e->owner = layer;
    e->prev = list.tail;
    e->next = nullptr;
    if (list.tail != nullptr)
        list.tail->next = e;
    else
        list.head = e;
    list.tail = e;
    ++list.count;
}

void UnlinkElement(CLayer* layer, CLayerElement* e) {
    LayerElementList& list = layer->elements;
    Intrusive_Unlink(list.head, list.tail, e);
    --list.count;
}

// Gives every element of a layer back; instance elements take their instance off the layer.
void EmptyLayer(CLayer* layer) {
    CLayerElement* e = layer->elements.head;
    while (e != nullptr) {
        // Read before Give, which reuses `next` for the pool's chain.
        CLayerElement* next = e->next;
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            // The instance is looked up by id instead of through e->instance, and one that is no
            // longer found is skipped. Its listing.layerElement stays set, which is why
            // Layer_RemoveInstance checks that pointer before using it.
            CInstance* i = Instance_Lookup(e->instanceId);
            if (i != nullptr) i->onLayer = 0;
        }
        e->owner = nullptr;
        PoolOf(e->kind).Give(e);
        e = next;
    }
    layer->elements = LayerElementList();
}

void InsertLayer(CLayer* layer) {
    CLayer* after = nullptr;
    // Stops at the first deeper layer, so a layer of equal depth goes behind those already there:
    // adding depth 100 to 100, 200 gives 100, new 100, 200.
    for (CLayer* l = s_layers.head; l != nullptr && l->depth <= layer->depth; l = l->next) after = l;
    layer->prev = after;
    layer->next = after != nullptr ? after->next : s_layers.head;
    if (layer->next != nullptr)
        layer->next->prev = layer;
    else
        s_layers.tail = layer;
    if (after != nullptr)
        after->next = layer;
    else
        s_layers.head = layer;
    ++s_layers.count;
}

void UnlinkLayer(CLayer* layer) {
    Intrusive_Unlink(s_layers.head, s_layers.tail, layer);
    --s_layers.count;
}

CLayer* TakeLayer() {
    CLayer* layer = s_layers.layers.Take();
    layer->id = -1;
    layer->depth = 0;
    layer->elements = LayerElementList();
    layer->next = layer->prev = nullptr;
    return layer;
}

// Keeps each element's offset: tiles that began 300 records into `from` begin 300 records into
// `to`.
void RepointTiles(CLayer* layer, const RoomTile* from, RoomTile* to) {
    for (CLayerElement* e = layer->elements.head; e != nullptr; e = e->next)
        if (e->kind == LAYER_ELEMENT_TILES && e->tiles != nullptr) e->tiles = to + (e->tiles - from);
}

// Reserves n consecutive tiles of the store; a store that must grow doubles until it holds
// them, and the tile elements of every layer (and of `building`, not listed yet) move to the
// new array.
RoomTile* ReserveTiles(int32_t n, CLayer* building) {
    // Summed in 64 bits so that the comparison with the capacity cannot overflow.
    const int64_t needed = static_cast<int64_t>(s_layers.storeUsed) + n;
    if (needed > s_layers.storeCapacity) {
        // With 1000 tiles used and 1500 wanted, 2500 are needed and 1024 grows through 2048 to
        // 4096.
        int64_t capacity = s_layers.storeCapacity > 0 ? s_layers.storeCapacity : kFirstTileStore;
        while (capacity < needed) capacity *= 2;
        RoomTile* grown = static_cast<RoomTile*>(MEM_ALLOC(MemoryManager_ArrayBytes(capacity, sizeof(RoomTile))));
        if (s_layers.storeUsed > 0)
            std::memcpy(grown, s_layers.store, sizeof(RoomTile) * static_cast<size_t>(s_layers.storeUsed));
        // The offsets are measured from the old array, so this has to happen before the store
        // pointer is replaced.
        for (CLayer* l = s_layers.head; l != nullptr; l = l->next) RepointTiles(l, s_layers.store, grown);
        RepointTiles(building, s_layers.store, grown);
        MEM_FREE(s_layers.store);
        s_layers.store = grown;
        s_layers.storeCapacity = static_cast<int32_t>(capacity);
    }
    RoomTile* run = s_layers.store + s_layers.storeUsed;
    s_layers.storeUsed += n;
    return run;
}

void AddTileElement(CLayer* layer, const std::vector<RoomTileEntry>& entries) {
    CLayerElement* e = TakeElement(LAYER_ELEMENT_TILES);
    const int32_t n = static_cast<int32_t>(entries.size());
    // Points into the description's vector without owning it; the converted copies go to the store
    // below.
    e->tileTable = entries.data();
    e->tileCount = n;
    // Reserving may move the store, but this element is not in the layer yet and receives its
    // pointer from the array that is current afterwards.
    e->tiles = ReserveTiles(n, layer);
    AppendElement(layer, e);
    for (int32_t k = 0; k < n; ++k) e->tiles[k] = RoomTile_FromEntry(entries[static_cast<size_t>(k)]);
}

// Fits Layer_AddInstance to the callback form of Instance_ForEach; the second argument is not
// used.
void AddInstanceOfTable(CInstance* instance, void*) { Layer_AddInstance(instance); }

}  // namespace

CLayer* Layers_First() { return s_layers.head; }
int32_t Layers_Count() { return s_layers.count; }

void Layers_EnsurePools() {
    if (s_layers.pools) return;
    s_layers.layers.Start(32);
    s_layers.backgrounds.Start(32);
    s_layers.instances.Start(256);
    s_layers.tileElements.Start(32);
    s_layers.store = static_cast<RoomTile*>(MEM_ALLOC(MemoryManager_ArrayBytes(kFirstTileStore, sizeof(RoomTile))));
    s_layers.storeCapacity = kFirstTileStore;
    s_layers.storeUsed = 0;
    s_layers.pools = true;
}

void Layers_BuildForRoom(CRoom* room) {
    Layers_EnsurePools();
    // Without a room the pools are still made, but no layer is built and no instance placed.
    if (room == nullptr) return;
    for (RoomLayerDesc& d : room->layerDescs) {
        // A description without items, such as a tile layer with no tiles, gets no run-time layer.
        if (d.items.empty()) continue;
        CLayer* layer = TakeLayer();
        layer->id = d.id;
        layer->depth = d.depth;
        // Taken by reference, since the elements keep pointers into the item. Items of kind 2 are
        // passed over: instances join through the id table below, by their own layer id.
        for (RoomLayerItem& item : d.items) {
            if (item.kind == 1) {
                CLayerElement* e = TakeElement(LAYER_ELEMENT_BACKGROUND);
                e->background = &item.background;
                AppendElement(layer, e);
            } else if (item.kind == 3) {
                AddTileElement(layer, item.tiles);
            }
        }
        InsertLayer(layer);
    }
    // Runs after all layers are listed, because Layer_AddInstance searches the list and takes its
    // head as the default.
    Instance_ForEach(AddInstanceOfTable, nullptr);
}

void Layers_RemoveAll() {
    while (s_layers.head != nullptr) {
        CLayer* layer = s_layers.head;
        EmptyLayer(layer);
        // Unlinking comes before Give, which overwrites the layer's links, and it moves the head
        // on for the loop.
        UnlinkLayer(layer);
        s_layers.layers.Give(layer);
    }
    // The tiles of the layers just given back are no longer read: their room of the store is
    // reused by the next room.
    s_layers.storeUsed = 0;
}

void Layer_AddInstance(CInstance* instance) {
    if (instance == nullptr || instance->onLayer) return;
    if (instance->layer == -1 && s_layers.head != nullptr) instance->layer = s_layers.head->id;
    CLayer* layer = Layer_Find(instance->layer);
    // An instance with an unknown layer id stays off the list with onLayer still 0, so a later
    // call can try again.
    if (layer == nullptr) return;
    CLayerElement* e = TakeElement(LAYER_ELEMENT_INSTANCE);
    e->instanceId = instance->id;
    e->instance = instance;
    AppendElement(layer, e);
    instance->layer = layer->id;
    instance->onLayer = 1;
    instance->listing.layerElement = e;
}

void Layer_RemoveInstance(CInstance* instance) {
    if (instance == nullptr || !instance->onLayer) return;
    // The layer is found through instance->layer, so that field must still name the layer the
    // instance joined when this is called.
    CLayer* layer = Layer_Find(instance->layer);
    if (layer == nullptr) {
        instance->onLayer = 0;
        return;
    }
    // The element the instance was given when it joined, while this layer still holds it for
    // the instance; otherwise a search of the layer.
    CLayerElement* e = instance->listing.layerElement;
    // The remembered element may have been given back and reused for another instance. It can
    // still be read, as pool records are deleted only by Layers_ReleaseAll.
    if (e == nullptr || e->owner != layer || e->instance != instance || e->kind != LAYER_ELEMENT_INSTANCE) {
        e = layer->elements.head;
        while (e != nullptr && (e->kind != LAYER_ELEMENT_INSTANCE || e->instance != instance)) e = e->next;
        if (e == nullptr) return;
    }
    UnlinkElement(layer, e);
    e->owner = nullptr;
    s_layers.instances.Give(e);
    instance->onLayer = 0;
    instance->listing.layerElement = nullptr;
}

CLayer* Layer_Find(int32_t id) {
    // If two layers share an id, the one earlier in depth order is returned.
    for (CLayer* l = s_layers.head; l != nullptr; l = l->next)
        if (l->id == id) return l;
    return nullptr;
}

void Layers_ReleaseAll() {
    // Returns the records in use to their pools first, since Release deletes only what it finds
    // there.
    Layers_RemoveAll();
    s_layers.layers.Release();
    s_layers.backgrounds.Release();
    s_layers.instances.Release();
    s_layers.tileElements.Release();
    MEM_FREE(s_layers.store);
    s_layers.store = nullptr;
    s_layers.storeCapacity = s_layers.storeUsed = 0;
    // Lets a later Layers_EnsurePools build the pools and the store again.
    s_layers.pools = false;
}

LayerPoolStats Layers_PoolStats() {
    const LayerState& l = s_layers;
    // The values are matched to LayerPoolStats by position, so both orders must change together.
    return {l.layers.made, l.backgrounds.made, l.instances.made, l.tileElements.made, l.storeCapacity, l.storeUsed};
}
