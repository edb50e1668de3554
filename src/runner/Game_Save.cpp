// Game save and load. Saving writes at once; loading is queued and applied at the start of the
// next step, in two halves: every section is read into new records (run state, globals, rooms
// with their instances and tiles, virtual buttons), and only when all four were read does the
// old world go and the new one take its place.
#include "runner/Game_Save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "data/Value_Save.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_Layers.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/Room_Save.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Save_Stream.h"
#include "vm/RValue.h"

namespace {

// The queued load: the buffer (by id and object, so a buffer gone meanwhile is noticed), whether
// the runner made it (deleted after the load), and where the bytes came from for the log.
struct QueuedLoad {
    int32_t bufferId = -1;
    IBuffer* buffer = nullptr;
    bool runnerMade = false;
    std::string source;
};
QueuedLoad s_queued;

// Section 1 as read.
struct RunStateRecord {
    int32_t gameId = 0, room = -1, roomChange = -1, transition = 0, score = 0;
    uint8_t showScore = 0, showScoreSet = 0, showLives = 0, showHealth = 0, drawEvents = 1;
    std::string captionScore, captionLives, captionHealth;
    int32_t lives = 0, cursorSprite = -1, stepCounter = 0;
    double health = 0.0;
};

// Section 3 as read: the rooms are made outside the game and owned here until applied.
struct RoomsRecord {
    std::vector<CRoom*> slots;
    int32_t lastInstanceId = 0, lastTileId = 0;
    ~RoomsRecord() {
        for (CRoom* r : slots) Room_Delete(r);
    }
};

const char* CaptionText(const RefString* s) { return s != nullptr && s->m_pText != nullptr ? s->m_pText : ""; }

bool ReadRunState(IBuffer* buffer, RunStateRecord* out) {
    SaveReader r{buffer};
    if (r.I() != kGameSaveTag || !r.ok) return false;
    RunStateRecord s;
    s.gameId = r.I();
    s.room = r.I();
    s.roomChange = r.I();
    s.transition = r.I();
    s.score = r.I();
    s.showScore = r.B();
    s.showScoreSet = r.B();
    s.captionScore = r.Text();
    s.lives = r.I();
    s.showLives = r.B();
    s.captionLives = r.Text();
    s.health = r.D();
    s.showHealth = r.B();
    s.captionHealth = r.Text();
    s.cursorSprite = r.I();
    s.stepCounter = r.I();
    s.drawEvents = r.B();
    if (!r.ok) return false;
    *out = std::move(s);
    return true;
}

void SetCaption(RefString** holder, const std::string& text) {
    if (*holder != nullptr) (*holder)->Release();
    *holder = RefString_Create(text.c_str());
}

void ApplyRunState(const RunStateRecord& s) {
    RunnerGameState& g = g_RunnerGameState;
    g.gameId = s.gameId;
    g.currentRoom = s.room;
    RoomChangeCode = s.roomChange;
    g.transitionKind = s.transition;
    g.score = s.score;
    g.showScore = s.showScore;
    g.captionSettingsChanged = s.showScoreSet;
    SetCaption(&g.captionScore, s.captionScore);
    g.lives = s.lives;
    g.showLives = s.showLives;
    SetCaption(&g.captionLives, s.captionLives);
    g.health = s.health;
    g.showHealth = s.showHealth;
    SetCaption(&g.captionHealth, s.captionHealth);
    g.cursorSprite = s.cursorSprite;
    g_StepCounter = s.stepCounter;
    g_bDrawEventEnabled = s.drawEvents != 0;
}

// A save holds no layer descriptions: a restored room takes them from its room in the game
// file, and each restored instance the descriptions list goes back to its layer (the others to
// the lowest layer, as instances made at run time do).
void TakeLayerDescriptions(CRoom* room, int32_t index) {
    const CRoom* stored = Room_Get(index);
    if (stored == nullptr || stored->layerDescs.empty()) return;
    room->layerDescs = stored->layerDescs;
    for (RoomInstanceList* list : {&room->active, &room->deactivatedList})
        for (CInstance* i = list->head; i != nullptr; i = i->next) i->layer = room->FindLayerOfInstance(i->id);
}

bool ReadRooms(IBuffer* buffer, int32_t currentRoom, RoomsRecord* out) {
    SaveReader r{buffer};
    // Each slot takes at least its 4-byte present flag.
    const int32_t count = r.Count(4);
    out->lastInstanceId = r.I();
    out->lastTileId = r.I();
    if (!r.ok) return false;
    // The table never gets fewer slots than the room list.
    out->slots.assign(static_cast<size_t>(std::max(count, Room_Count())), nullptr);
    std::unordered_set<int32_t> seen;
    const RoomSaveLimits limits{out->lastInstanceId, &seen};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t present = r.I();
        if (!r.ok) return false;
        if (present == 0) continue;
        CRoom* room = Room_New();
        out->slots[static_cast<size_t>(i)] = room;
        if (!Room_ReadSave(room, buffer, limits)) return false;
        TakeLayerDescriptions(room, i);
    }
    // The restored room must be one of the rooms read.
    return currentRoom >= 0 && currentRoom < count && out->slots[static_cast<size_t>(currentRoom)] != nullptr;
}

// The old world goes: every run-time room with its instances, then whatever the id table still
// holds (each instance is deleted once: a room's delete takes its instances out of the table).
void DeleteWorld() {
    // A current room outside the table (there should be none) goes too.
    bool listed = Run_Room == nullptr;
    for (CRoom* room : g_RoomCopies) listed = listed || room == Run_Room;
    if (!listed) Room_Delete(Run_Room);
    for (CRoom*& room : g_RoomCopies) {
        Room_Delete(room);
        room = nullptr;
    }
    Run_Room = nullptr;
    Object_ClearInstanceLists();
    Instance_DeleteAll();
}

void ApplyRooms(RoomsRecord* record, int32_t currentRoom) {
    // The layers go first: their elements point at the instances about to be deleted.
    Layers_RemoveAll();
    DeleteWorld();
    g_RoomCopies = std::move(record->slots);
    record->slots.clear();
    g_LastInstanceId = record->lastInstanceId;
    g_LastTileId = record->lastTileId;
    CRoom* room = g_RoomCopies[static_cast<size_t>(currentRoom)];
    Room_SetCurrent(room);
    // The current room's instances join their objects and the id table; those of the other
    // (persistent) rooms wait outside both until their room comes back.
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        if (i->object != nullptr && !i->deactivated) i->object->AddInstance(i);
        Instance_HashInsert(i);
    }
    for (CInstance* i = room->deactivatedList.head; i != nullptr; i = i->next) Instance_HashInsert(i);
    // The room's layers, with every instance of the id table on its layer.
    Layers_BuildForRoom(room);
    if (g_RunnerGraphics.updateRenderSize != nullptr) g_RunnerGraphics.updateRenderSize();
}

void ReleaseQueued() {
    IBuffer* b = Buffer_Get(s_queued.bufferId);
    const bool present = b != nullptr && b == s_queued.buffer;
    if (present && b->m_InUseCount > 0) --b->m_InUseCount;
    if (present && s_queued.runnerMade) Buffer_Delete(s_queued.bufferId);
    s_queued = QueuedLoad();
}

bool Queue(int32_t bufferId, bool runnerMade, std::string source) {
    if (s_queued.buffer != nullptr) {
        g_pRunnerLog->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) {
        g_pRunnerLog->Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    ++b->m_InUseCount;
    s_queued.bufferId = bufferId;
    s_queued.buffer = b;
    s_queued.runnerMade = runnerMade;
    s_queued.source = std::move(source);
    return true;
}

void LogLoadFailure(const std::string& source, const char* section) {
    g_pRunnerLog->Output("Game load failed: %s: the %s could not be read; the game is unchanged\n", source.c_str(),
                         section);
}

}  // namespace

bool Game_WriteRunState(CSaveBlock& out) {
    const RunnerGameState& g = g_RunnerGameState;
    SaveWriter w{out};
    w.I(kGameSaveTag);
    w.I(g.gameId);
    w.I(g.currentRoom);
    w.I(RoomChangeCode);
    w.I(g.transitionKind);
    w.I(g.score);
    w.I(g.showScore);
    w.I(g.captionSettingsChanged);
    w.Text(CaptionText(g.captionScore));
    w.I(g.lives);
    w.I(g.showLives);
    w.Text(CaptionText(g.captionLives));
    w.D(g.health);
    w.I(g.showHealth);
    w.Text(CaptionText(g.captionHealth));
    w.I(g.cursorSprite);
    w.I(static_cast<int32_t>(g_StepCounter));
    w.I(g_bDrawEventEnabled ? 1 : 0);
    return true;
}

bool Game_WriteRooms(CSaveBlock& out) {
    SaveWriter w{out};
    w.I(static_cast<int32_t>(g_RoomCopies.size()));
    w.I(g_LastInstanceId);
    w.I(g_LastTileId);
    for (CRoom* room : g_RoomCopies) {
        w.I(room != nullptr ? 1 : 0);
        if (room != nullptr && !Room_WriteSave(room, out)) return false;
    }
    return true;
}

bool Game_WriteAll(CSaveBlock& out) {
    if (!Game_WriteRunState(out) || !Variable_SaveGlobals(out) || !Game_WriteRooms(out)) return false;
    VirtualButtons_Save(out);
    return out.Fits();
}

bool Game_WriteRunState(IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [](CSaveBlock& out) { return Game_WriteRunState(out); });
}

bool Game_WriteRooms(IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [](CSaveBlock& out) { return Game_WriteRooms(out); });
}

bool Game_WriteAll(IBuffer* buffer) {
    return SaveBlock_WriteTo(buffer, [](CSaveBlock& out) { return Game_WriteAll(out); });
}

bool Game_Save(const char* fileName) {
    if (fileName == nullptr) {
        g_pRunnerLog->Output("WARNING: Game save failed, null filename passed\n");
        return false;
    }
    CSaveBlock block;
    if (!Game_WriteAll(block)) {
        g_pRunnerLog->Output("Game save failed: %s: the state could not be written\n", fileName);
        return false;
    }
    // The writer replaces the file whole or leaves the old one as it was.
    if (!LoadSave_WriteSaveFile(fileName, block.Data(), block.Size())) {
        g_pRunnerLog->Output("Game save failed: %s was not written\n", fileName);
        return false;
    }
    return true;
}

bool Game_SaveBuffer(int32_t bufferId) {
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return false;
    // The buffer changes only when the whole save fits.
    if (Game_WriteAll(b)) return true;
    g_pRunnerLog->Output("Game save failed: buffer %d has no room for the save\n", bufferId);
    return false;
}

void Game_Load(const char* fileName) {
    if (fileName == nullptr) {
        g_pRunnerLog->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (LoadSave_SaveFileExists(fileName))
        path = LoadSave_ResolveSavePath(fileName);
    else if (LoadSave_BundleFileExists(fileName))
        path = LoadSave_ResolveBundlePath(fileName);
    // The size in 64 bits: a save larger than any buffer may be is refused before it is read.
    if (!path.empty() && LoadSave_FileSize(path.c_str()) > Buffer_MaxSize) {
        g_pRunnerLog->Output("WARNING: Game load failed, %s is too large\n", path.c_str());
        return;
    }
    int64_t size = 0;
    void* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size, Buffer_MaxSize);
    if (bytes == nullptr) {
        g_pRunnerLog->Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    if (s_queued.buffer != nullptr) {
        MEM_FREE(bytes);
        g_pRunnerLog->Output("WARNING: Load game being ignored due to load game already queued\n");
        return;
    }
    const int32_t id = Buffer_Create(static_cast<int32_t>(size), buffer_grow, 1);
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr || b->m_Size < size) {
        MEM_FREE(bytes);
        if (b != nullptr) Buffer_Delete(id);
        g_pRunnerLog->Output("WARNING: Game load failed, %s is too large\n", path.c_str());
        return;
    }
    if (size > 0) std::memcpy(b->m_pData, bytes, static_cast<size_t>(size));
    MEM_FREE(bytes);
    Queue(id, true, path);
}

bool Game_LoadBuffer(int32_t bufferId) {
    return Queue(bufferId, false, "buffer " + std::to_string(bufferId));
}

void Game_CancelQueuedLoad() {
    if (s_queued.buffer != nullptr) ReleaseQueued();
}

bool Game_ProcessQueuedLoad() {
    if (s_queued.buffer == nullptr) return false;
    IBuffer* buffer = Buffer_Get(s_queued.bufferId);
    const std::string source = s_queued.source;
    if (buffer == nullptr || buffer != s_queued.buffer) {
        s_queued = QueuedLoad();
        LogLoadFailure(source, "buffer");
        return false;
    }
    // Read everything first; nothing of the game changes until all four sections were read.
    RunStateRecord runState;
    GlobalsRecord globals;
    RoomsRecord rooms;
    std::vector<VirtualButton> buttons;
    const char* failed = nullptr;
    if (!ReadRunState(buffer, &runState))
        failed = "run state";
    else if (!Variable_ReadGlobals(buffer, &globals))
        failed = "global variables";
    else if (!ReadRooms(buffer, runState.room, &rooms))
        failed = "rooms";
    else if (!VirtualButtons_Read(buffer, &buttons))
        failed = "virtual buttons";
    ReleaseQueued();
    if (failed != nullptr) {
        Variable_FreeGlobalsRecord(&globals);
        LogLoadFailure(source, failed);
        return false;
    }
    ApplyRunState(runState);
    Variable_ApplyGlobals(&globals);
    ApplyRooms(&rooms, runState.room);
    VirtualButtons_Apply(buttons);
    return true;
}
