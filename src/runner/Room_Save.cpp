// The room record of a game save. Views keep whole-number positions and sizes in the record;
// tiles and instances follow in list order.
#include "runner/Room_Save.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Room.h"
#include "runner/Save_Stream.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"

namespace {

// What a caption or creation-code name without text is written as.
constexpr char kMissingText[] = "\x04";

// The least bytes a record can take, to test counts against the bytes left before anything is
// made: a tile record is 14 values of 4 bytes; an instance record at least its 63 fixed values.
constexpr int64_t kTileRecordBytes = 14 * 4;
constexpr int64_t kInstanceRecordBytes = 63 * 4;

// The field order here is the format itself: nothing in the record names a field, so
// ReadBackground must take the same thirteen values in the same sequence.
void WriteBackground(SaveWriter& w, const RoomBackground& b) {
    w.I(b.visible);
    w.I(b.foreground);
    w.I(b.index);
    w.F(b.x);
    w.F(b.y);
    w.I(b.htiled);
    w.I(b.vtiled);
    w.F(b.hspeed);
    w.F(b.vspeed);
    w.F(b.xscale);
    w.F(b.yscale);
    w.I(b.blend);
    w.F(b.alpha);
}

void ReadBackground(SaveReader& r, RoomBackground& b) {
    b.visible = r.B();
    b.foreground = r.B();
    b.index = r.I();
    b.x = r.F();
    b.y = r.F();
    b.htiled = r.B();
    b.vtiled = r.B();
    b.hspeed = r.F();
    b.vspeed = r.F();
    b.xscale = r.F();
    b.yscale = r.F();
    b.blend = r.I();
    b.alpha = r.F();
}

// Float view fields are saved truncated towards zero.
int32_t Whole(float f) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // converting an unrepresentable float to int32_t is undefined in C++. So -3.7 is saved as -3,
    // while 3e9 is saved as 0.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
}

void WriteView(SaveWriter& w, const RoomView& v) {
    w.I(v.visible);
    w.I(Whole(v.xview));
    w.I(Whole(v.yview));
    w.I(Whole(v.wview));
    w.I(Whole(v.hview));
    w.I(v.xport);
    w.I(v.yport);
    w.I(v.wport);
    w.I(v.hport);
    w.F(v.angle);
    w.I(v.hborder);
    w.I(v.vborder);
    w.I(v.hspeed);
    w.I(v.vspeed);
    w.I(v.object);
    w.I(v.surfaceId);
}

// Mirrors WriteView value for value. The four view fields come back as whole floats, so a view
// saved at x 10.75 returns at 10, while the angle keeps its fraction.
void ReadView(SaveReader& r, RoomView& v) {
    v.visible = r.B();
    v.xview = static_cast<float>(r.I());
    v.yview = static_cast<float>(r.I());
    v.wview = static_cast<float>(r.I());
    v.hview = static_cast<float>(r.I());
    v.xport = r.I();
    v.yport = r.I();
    v.wport = r.I();
    v.hport = r.I();
    v.angle = r.F();
    v.hborder = r.I();
    v.vborder = r.I();
    v.hspeed = r.I();
    v.vspeed = r.I();
    v.object = r.I();
    v.surfaceId = r.I();
}

// The live tiles of a run-time room, in their draw order.
void WriteLiveTiles(SaveWriter& w, const CRoom* room) {
    w.I(room->tileCount);
    for (int32_t i = 0; i < room->tileCount; ++i) {
        const RoomTile& t = room->tiles[i];
        w.F(t.x);
        w.F(t.y);
        w.I(t.background);
        w.I(t.left);
        w.I(t.top);
        w.I(t.width);
        w.I(t.height);
        w.F(t.depth);
        // The id goes into the record because ReadLiveTiles fills the array directly. Going
        // through AddTile would give each tile a new id, and ids held by the game would no longer
        // find their tiles.
        w.I(t.id);
        w.F(t.xscale);
        w.F(t.yscale);
        w.I(t.blend);
        w.F(t.alpha);
        w.I(t.visible);
    }
}

// Replaces the room's live tiles only once the whole table has been read.
bool ReadLiveTiles(SaveReader& r, CRoom* room) {
    // The count is tested before the vector is sized, so a damaged number cannot ask for a huge
    // allocation.
    const int32_t count = r.Count(kTileRecordBytes);
    if (!r.ok) return false;
    std::vector<RoomTile> read(static_cast<size_t>(count));
    for (RoomTile& t : read) {
        t.x = r.F();
        t.y = r.F();
        t.background = r.I();
        t.left = r.I();
        t.top = r.I();
        t.width = r.I();
        t.height = r.I();
        t.depth = r.F();
        t.id = r.I();
        t.xscale = r.F();
        t.yscale = r.F();
        t.blend = r.I();
        t.alpha = r.F();
        t.visible = r.I() != 0 ? 1 : 0;
        // Leaving here costs the room nothing: its old tiles stay until the FreeTiles call below.
        if (!r.ok) return false;
    }
    // Besides releasing the array this resets the counts and the cached index, so a record with no
    // tiles leaves a null array and no index into the old one.
    room->FreeTiles();
    if (count > 0) {
        room->tiles = static_cast<RoomTile*>(MEM_ALLOC(MemoryManager_ArrayBytes(count, sizeof(RoomTile))));
        std::copy(read.begin(), read.end(), room->tiles);
        // The array is exactly full after a load, so the next AddTile grows it: 23 loaded tiles
        // give a capacity of 33.
        room->tileCount = room->tileCapacity = count;
    }
    return true;
}

int32_t CountUnmarked(const RoomInstanceList& list) {
    int32_t n = 0;
    for (const CInstance* i = list.head; i != nullptr; i = i->next) n += i->marked ? 0 : 1;
    return n;
}

bool WriteInstances(SaveWriter& w, const RoomInstanceList& list) {
    // Instances destroyed during this step are gone for the game: they are not saved.
    w.I(CountUnmarked(list));
    // The test for marked instances must match the one in CountUnmarked. If the two differed, the
    // reader would take too few records or read the bytes after the list as another instance.
    for (CInstance* i = list.head; i != nullptr; i = i->next) {
        if (i->marked) continue;
        if (!i->Save(w.out)) return false;
    }
    return true;
}

// Reads one list, the active or the deactivated one. Each instance is attached only after its
// record passes all the tests; the first bad one ends the reading and makes the result false.
bool ReadInstances(SaveReader& r, CRoom* room, bool active, const RoomSaveLimits& limits) {
    const int32_t count = r.Count(kInstanceRecordBytes);
    for (int32_t n = 0; n < count && r.ok; ++n) {
        CInstance* inst = new CInstance(0.0f, 0.0f, 0, -1, false);
        const bool read = inst->Load(r.b, false);
        const bool named = read && inst->object != nullptr;
        // The order of the tests matters: an id enters seenIds only once the record was read, its
        // object exists and the id is in range. The insert reports false for an id already there,
        // which is how a duplicate is caught; a null set turns that test off.
        const bool fresh = named && inst->id >= 0 && inst->id <= limits.lastInstanceId &&
                           (limits.seenIds == nullptr || limits.seenIds->insert(inst->id).second);
        if (!fresh) {
            // The refused instance is in no list yet, so it must be deleted here. Those accepted
            // before it stay in the room and go with it when the caller deletes it.
            Instance_Delete(inst);
            r.ok = false;
            break;
        }
        // Active instances are placed by depth whatever order the record has; deactivated ones
        // simply keep the record's order.
        if (active)
            InstanceList_InsertByDepth(room->active, inst);
        else
            InstanceList_Append(room->deactivatedList, inst);
    }
    return r.ok;
}

// Undoes the writer's marker for missing text. The result is a new string, which the room then
// holds and releases with MEM_FREE when it is replaced.
char* TextOrNull(const std::string& text) {
    if (text == kMissingText) return nullptr;
    return VM_StrDup(text.c_str());
}

}  // namespace

bool Room_WriteSave(CRoom* room, CSaveBlock& out) {
    if (room->physicsWorld != nullptr) Code_Error("ERROR: game_save unavailable for rooms using physics", true);
    SaveWriter w{out};
    w.Text(room->caption != nullptr ? room->caption : kMissingText);
    w.I(room->width);
    w.I(room->height);
    w.I(room->speed);
    w.I(room->persistent);
    w.U(static_cast<uint32_t>(room->backgroundColour));
    w.I(room->showColour);
    w.Text(room->creationCodeName != nullptr ? room->creationCodeName : kMissingText);
    // An empty slot is written as a default background, so every slot takes its place in the
    // record and the reader needs no presence flag. The views below follow the same rule.
    for (const RoomBackground* b : room->backgrounds) WriteBackground(w, b != nullptr ? *b : RoomBackground());
    w.I(room->viewsEnabled);
    for (const RoomView* v : room->views) WriteView(w, v != nullptr ? *v : RoomView());
    WriteLiveTiles(w, room);
    // The active list must come first, as the reader tells the two lists apart only by their
    // order. A failure in it leaves the second unwritten, and the block then holds an incomplete
    // record.
    return WriteInstances(w, room->active) && WriteInstances(w, room->deactivatedList);
}

// Every background and view slot of the room must already point to an object, since the loops
// below fill them without a null test.
bool Room_ReadSave(CRoom* room, IBuffer* buffer, const RoomSaveLimits& limits) {
    SaveReader r{buffer};
    // Both texts wait in locals until the fixed fields have been read, so a record that breaks off
    // early does not cost the room its present strings.
    const std::string caption = r.Text();
    room->width = r.I();
    room->height = r.I();
    room->speed = r.I();
    room->persistent = r.B();
    room->backgroundColour = static_cast<int32_t>(r.U());
    room->showColour = r.B();
    const std::string codeName = r.Text();
    for (RoomBackground* b : room->backgrounds) ReadBackground(r, *b);
    room->viewsEnabled = r.B();
    for (RoomView* v : room->views) ReadView(r, *v);
    if (!r.ok) return false;
    MEM_FREE(room->caption);
    room->caption = TextOrNull(caption);
    MEM_FREE(room->creationCodeName);
    room->creationCodeName = TextOrNull(codeName);
    if (!ReadLiveTiles(r, room)) return false;
    // Both calls share the same limits, so with a set given, an id read as active is refused if it
    // turns up again among the deactivated.
    return ReadInstances(r, room, true, limits) && ReadInstances(r, room, false, limits);
}
