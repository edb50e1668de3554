#include "runner/GameFile_Load.h"
#include "runner/Runner_Extensions.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Clock.h"
#include "host/Host_FileMap.h"
#include "host/Host_Files.h"
#include "host/Host_HeapPages.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Container.h"
#include "runner/GameFile_Graphics.h"
#include "runner/Object_Class.h"
#include "runner/Path_Class.h"
#include "runner/TimeLine_Class.h"
#include "runner/Room_List.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"
#include "foundation/Runner_Paths.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Runner_Startup.h"
#include "runner/Variable_Families.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Entry.h"
#include "vm/Script_Main.h"
#include "script_objects/JS_Runtime.h"
#include "script_objects/JS_Standard.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

GameHeader g_GameHeader;
GameStrings g_GameStrings;
int32_t g_GameFileVersion = 800;
int32_t g_GameHeaderDataVersion = 800;
bool g_bFormat15 = false;
const GameFileChunk* g_pTPAGChunk = nullptr;
DebugInfo g_DebugInfo;
GameFileGraphicsHooks g_GameFileGraphics = {};

namespace {
uint8_t* s_fileData = nullptr;
size_t s_fileSize = 0;
// The game file read by RunnerLoadGame is mapped, not copied; adopted blocks are tracked blocks.
HostMappedFile s_fileMap;
CGameFileReader s_reader;
uint8_t* s_debugData = nullptr;
GameFileChunk s_tpagChunk;
// The first game file of the process: the game a switched-to game returns to.

bool Chunk_Skip(const CGameFileReader&, const GameFileChunk&) { return true; }

bool Chunk_Header(const CGameFileReader& file, const GameFileChunk& chunk) {
    if (!GameHeader_Read(file, chunk, g_GameHeader)) return false;
    if (chunk.Is("GEN7") || chunk.Is("GENL")) g_GameFileVersion = 700;
    // The object runtime: its standard objects on the global object, made afresh for each load.
    if (g_GameHeader.flags & kHeaderFlagObjectRuntime) {
        if (GlobalObject == nullptr) Variable_CreateGlobalObject(0);
        JS_StartRuntime();
    } else {
        JS_StopRuntime();
    }
    return true;
}

bool Chunk_Options(const CGameFileReader& file, const GameFileChunk& chunk) { return Option_Load(file, chunk); }

// The sound chunks go to the current audio system's loaders when the options chose it, else to
// the older system's; audio groups exist only in the current system.
bool Chunk_SoundBy(ChunkLoader current, ChunkLoader legacy, const CGameFileReader& file, const GameFileChunk& chunk) {
    ChunkLoader loader = g_GameOptions.newAudio ? current : legacy;
    return loader != nullptr ? loader(file, chunk) : true;
}
bool Chunk_Sounds(const CGameFileReader& file, const GameFileChunk& chunk) {
    return Chunk_SoundBy(g_SoundHooks.loadSounds, g_SoundHooks.loadLegacySounds, file, chunk);
}
bool Chunk_AudioGroups(const CGameFileReader& file, const GameFileChunk& chunk) {
    return Chunk_SoundBy(g_SoundHooks.loadAudioGroups, nullptr, file, chunk);
}
bool Chunk_AudioData(const CGameFileReader& file, const GameFileChunk& chunk) {
    return Chunk_SoundBy(g_SoundHooks.loadAudioData, g_SoundHooks.loadLegacyWaves, file, chunk);
}

bool Chunk_Sprites(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_GameFileGraphics.loadSprites != nullptr ? g_GameFileGraphics.loadSprites(file, chunk) : true;
}

bool Chunk_Fonts(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_GameFileGraphics.loadFonts != nullptr ? g_GameFileGraphics.loadFonts(file, chunk) : true;
}

bool Chunk_Backgrounds(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_GameFileGraphics.loadBackgrounds != nullptr ? g_GameFileGraphics.loadBackgrounds(file, chunk) : true;
}

bool Chunk_Shaders(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_GameFileGraphics.loadShaders != nullptr ? g_GameFileGraphics.loadShaders(file, chunk) : true;
}

bool Chunk_Textures(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_GameFileGraphics.loadTextures != nullptr ? g_GameFileGraphics.loadTextures(file, chunk) : true;
}

bool Chunk_Extensions(const CGameFileReader& file, const GameFileChunk& chunk) {
    return g_ExtensionHooks.load != nullptr ? g_ExtensionHooks.load(file, chunk) : true;
}

bool Chunk_TPAG(const CGameFileReader&, const GameFileChunk& chunk) {
    s_tpagChunk = chunk;
    g_pTPAGChunk = &s_tpagChunk;
    return true;
}

struct LoaderEntry {
    char tag[5];
    ChunkLoader loader;
    ChunkLoader replaced;  // a test's replacement (GameFile_SetChunkLoader); null: the loader
};

// How the game file is loaded: the chunk walk's loader of each tag, in the order the chunks
// usually come. A chunk whose subsystem is not built yet is skipped; the code chunk's bytecode
// is fixed up here, in the header pass below its entries were only checked.
LoaderEntry s_walkLoaders[] = {
    {"GEN8", Chunk_Header, nullptr}, {"GEN7", Chunk_Header, nullptr}, {"GENL", Chunk_Header, nullptr},
    {"OPTN", Chunk_Options, nullptr}, {"EXTN", Chunk_Extensions, nullptr},   {"SOND", Chunk_Sounds, nullptr},
    {"AGRP", Chunk_AudioGroups, nullptr}, {"AUDO", Chunk_AudioData, nullptr},   {"SPRT", Chunk_Sprites, nullptr},
    {"BGND", Chunk_Backgrounds, nullptr},    {"PATH", Path_Load, nullptr},   {"SCPT", Script_Load, nullptr},
    {"SHDR", Chunk_Shaders, nullptr},    {"FONT", Chunk_Fonts, nullptr},   {"TMLN", TimeLine_Load, nullptr},
    {"OBJT", Object_Load, nullptr},   {"ROOM", Room_Load, nullptr},    {"TPAG", Chunk_TPAG, nullptr},
    {"TXTR", Chunk_Textures, nullptr},    {"CODE", Code_FixUp, nullptr},   {"FUNC", FUNC_Load, nullptr},
    {"VARI", Chunk_Skip, nullptr},    {"STRG", Chunk_Skip, nullptr},   {"DAFL", Chunk_Skip, nullptr},
    {"HELP", Chunk_Skip, nullptr},    {"STAT", Chunk_Skip, nullptr},
};

// The header pass (Code_Load), before the walk: the variables are bound and the code entries
// checked, so that every later loader can bind names.
LoaderEntry s_headerLoaders[] = {
    {"VARI", VARI_Load, nullptr},
    {"CODE", Code_LoadEntries, nullptr},
};

template <size_t N>
LoaderEntry* FindEntry(LoaderEntry (&table)[N], const char* tag) {
    for (LoaderEntry& e : table)
        if (std::memcmp(e.tag, tag, 4) == 0) return &e;
    return nullptr;
}

ChunkLoader LoaderOf(const LoaderEntry& e) { return e.replaced != nullptr ? e.replaced : e.loader; }

// Reads a whole regular file into a tracked block (a FIFO or a device is refused, never waited
// on). On failure answers null and a reason.
uint8_t* ReadWholeFile(const char* path, size_t& size, std::string& reason) {
    int64_t got = 0;
    auto* data = static_cast<uint8_t*>(Host_File_ReadWhole(path, &got, MemoryManager_HostMemory(), &reason));
    size = data != nullptr ? static_cast<size_t>(got) : 0;
    return data;
}

bool FileExists(const std::string& path) { return Host_File_IsRegular(path.c_str()); }

// A long load says on the runner log how far it is: for a game file of kLoadProgressBytes or
// more, one line each time the chunk walk has passed another tenth of the file (a large chunk
// may pass several at once, which gives one line), and one when the game is ready to start,
// each with the time since the file was opened. Smaller files load in a moment and say nothing
// more than their chunks' names.
constexpr size_t kLoadProgressBytes = size_t{4} << 20;
constexpr double kMB = 1024.0 * 1024.0;
int64_t s_loadStart = 0;

bool LoadProgressOn() { return s_fileSize >= kLoadProgressBytes; }

double SecondsSinceLoadStart() {
    return static_cast<double>(Host_ClockCounter() - s_loadStart) / static_cast<double>(Host_ClockFrequency());
}

class CLoadProgress {
public:
    void ChunkDone(const GameFileChunk& chunk) {
        if (!LoadProgressOn()) return;
        const uint64_t end = static_cast<uint64_t>(chunk.payloadOffset) + chunk.size;
        const int percent = static_cast<int>(end >= s_fileSize ? 100 : end * 100 / s_fileSize);
        if (percent < m_nextPercent) return;
        m_nextPercent = percent - percent % 10 + 10;
        g_pRunnerLog->Output("Loading the game file: %d%% (%.1f of %.1f MB) after %.1f s\n", percent,
                             static_cast<double>(end < s_fileSize ? end : s_fileSize) / kMB,
                             static_cast<double>(s_fileSize) / kMB, SecondsSinceLoadStart());
    }

private:
    int m_nextPercent = 10;
};
}  // namespace

const CGameFileReader& GameFile_Reader() { return s_reader; }

void GameFile_SetChunkLoader(const char* tag, ChunkLoader loader) {
    if (LoaderEntry* e = FindEntry(s_walkLoaders, tag)) e->replaced = loader;
}

void GameFile_SetHeaderPassLoader(const char* tag, ChunkLoader loader) {
    if (LoaderEntry* e = FindEntry(s_headerLoaders, tag)) e->replaced = loader;
}

void GameFile_Adopt(uint8_t* data, size_t size) {
    GameFile_Free();
    s_fileData = data;
    s_fileSize = size;
    s_reader = CGameFileReader(data, size);
}

bool DebugFile_Load(uint8_t* data, size_t size) {
    if (s_debugData != nullptr) MEM_FREE(s_debugData);
    s_debugData = data;
    g_DebugInfo = DebugInfo();
    CGameFileReader file(data, size);
    // A debug file is optional: one that is not a well-formed container is ignored, and the
    // game file's error state is left alone.
    const std::string savedError = GameFile_LastError();
    const bool ok = GameFile_CheckContainer(file, nullptr);
    GameFile_ClearError();
    if (!savedError.empty()) GameFile_SetError(nullptr, 0, "%s", savedError.c_str());
    if (!ok) return false;
    g_DebugInfo.file = data;
    g_DebugInfo.fileSize = size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
    GameFile_ForEachChunk(file, [&](const GameFileChunk& chunk) {
        g_pRunnerLog->Output("Process Chunk: %s   %d\n", chunk.tagText, static_cast<int>(chunk.size));
        if (chunk.size < 4) return true;
        if (chunk.Is("DBGI")) {
            g_DebugInfo.infoCount = CChunkReader(file, chunk).Payload().I32(0);
            g_DebugInfo.info = chunk.payload + 4;
            g_DebugInfo.infoSize = chunk.size - 4;
        } else if (chunk.Is("SCPT")) {
            g_DebugInfo.sources = chunk.payload + 4;
            g_DebugInfo.sourcesSize = chunk.size - 4;
        } else if (chunk.Is("INST")) {
            const int32_t count = CChunkReader(file, chunk).Payload().I32(0);
            if (count >= 0) {
                g_DebugInfo.instanceNameCount = count;
                g_DebugInfo.instanceNames = chunk.payload + 4;
                g_DebugInfo.instanceNamesSize = chunk.size - 4;
            }
        }
        return true;
    });
    return true;
}

bool RunnerLoadGame() {
    g_pRunnerLog->Output("RunnerLoadGame: %s\n", g_RunnerOptions.gameFile.c_str());
    if (g_RunnerOptions.gameFile.empty()) {
        Runner_StartupFailure("No game file: give -game FILE or put data.win beside the runner");
        return false;
    }
    const std::string path = g_RunnerOptions.gameFile;
    // working_directory: the first game file's folder (a game switched to keeps it).
    Variable_InitWorkingDirectory(path.c_str());
    Runner_SetGameFilePath(path.c_str());
    g_pRunnerLog->Output("RunnerLoadGame() - %s\n", path.c_str());

    // options.ini beside the game file.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string ini = path.substr(0, slash) + "/options.ini";
        g_pRunnerLog->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (FileExists(ini))
            Runner_ReadOptionsIni(ini.c_str());
        else
            g_pRunnerLog->Output("!!!!No INI File %s\n", ini.c_str());
    }

    g_pRunnerLog->Output("Reading File %s\n", path.c_str());
    std::string reason;
    HostMappedFile mapped;
    if (!Host_MapFile(path.c_str(), INT32_MAX - 1, &mapped, &reason)) {
        g_pRunnerLog->Output("FAILED to load File %s\n", path.c_str());
        Runner_StartupFailure("Unable to find game!!: %s (%s)", path.c_str(), reason.c_str());
        return false;
    }
    uint8_t* data = mapped.data;
    const size_t size = mapped.size;
    g_pRunnerLog->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(size));
    GameFile_Adopt(data, size);
    s_fileMap = mapped;
    // The debug-information file: the game file's name with its extension replaced. Read once the
    // game file is taken (taking a file forgets the previous one's debug information).
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string debugPath = path.substr(0, dot) + ".qvdebug";
        if (FileExists(debugPath)) {
            size_t debugSize = 0;
            std::string debugReason;
            if (uint8_t* debugData = ReadWholeFile(debugPath.c_str(), debugSize, debugReason))
                DebugFile_Load(debugData, debugSize);
        }
    }
    s_loadStart = Host_ClockCounter();
    if (size >= 4 && (std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "MROF", 4) == 0))
        g_pRunnerLog->Output("IFF wad found\n");
    return true;
}

// Calls into native libraries are off for this run under -steam, when the header asks for Steam,
// and in a game that returns to the game that switched to it. Decided before the built-ins are
// registered; the constants made at start-up are made again without the calling conventions.
static void DecideNativeCalls() {
    const bool off =
        g_RunnerOptions.steam || g_RunnerEntry.launchedWithReturn || (g_GameHeader.flags & kHeaderFlagSteam) != 0;
    if (off == Runner_ExternalsDisabled) return;
    Runner_ExternalsDisabled = off;
    Constant_Free();
    Constant_InitBuiltins();
}

bool Code_Load() {
    GameFile_ClearError();
    g_GameHeader = GameHeader();
    g_GameStrings = GameStrings();
    g_VMSettings.game.compiledCodePresent = false;
    if (!GameFile_CheckContainer(s_reader, nullptr)) return false;
    bool ok = true;
    // The variables and the code entries are read by the general header's format, which may
    // come later in the file: they are read once the whole pass has met the header.
    std::vector<GameFileChunk> byFormat;
    GameFile_ForEachChunk(s_reader, [&](const GameFileChunk& chunk) {
        if (chunk.size == 0) return true;
        if (chunk.Is("STRG")) {
            g_pRunnerLog->Output("ID_STRG\n");
            ok = GameStrings_Read(s_reader, chunk, g_GameStrings);
        } else if (chunk.Is("GEN7") || chunk.Is("GEN8") || chunk.Is("GENL")) {
            g_pRunnerLog->Output("Get Header Information\n");
            ok = GameHeader_Read(s_reader, chunk, g_GameHeader);
            if (ok) {
                g_GameFileVersion = 800;
                g_GameHeaderDataVersion = chunk.Is("GEN8") ? 800 : 700;
                g_bFormat15 = g_GameHeader.version >= 15;
                Runner_SetGameName(g_GameHeader.gameName != nullptr ? g_GameHeader.gameName : "");
                g_RunnerGameState.gameId = g_GameHeader.gameId;
                g_RunnerGameState.gameHeader = g_GameHeader.payload;
                g_RunnerGameState.projectName = g_GameHeader.gameName != nullptr ? g_GameHeader.gameName : "";
                g_RunnerGameState.displayName =
                    g_GameHeader.displayName != nullptr ? g_GameHeader.displayName : kDefaultDisplayName;
                DecideNativeCalls();
                g_pRunnerLog->Output("InitZTLFunctions\n");
                InitZTLFunctions();
            }
        } else if (chunk.Is("VARI")) {
            g_pRunnerLog->Output("VARI_Load()\n");
            byFormat.push_back(chunk);
        } else if (chunk.Is("CODE")) {
            g_pRunnerLog->Output("Code_Load()\n");
            g_VMSettings.game.compiledCodePresent = true;
            byFormat.push_back(chunk);
        }
        return ok;
    });
    g_RunnerGameState.hasCodeChunk = g_VMSettings.game.compiledCodePresent;
    if (!ok) return false;
    if (!g_GameHeader.present) {
        GameFile_SetError(nullptr, 8, "the game file has no general header chunk (GEN8)");
        return false;
    }
    for (const GameFileChunk& chunk : byFormat)
        if (!LoaderOf(*FindEntry(s_headerLoaders, chunk.tag))(s_reader, chunk) && GameFile_HasError()) return false;
    return true;
}

bool GameFile_LoadChunks() {
    g_pRunnerLog->Output("initialise everything!\n");
    if (g_SoundHooks.clear != nullptr) g_SoundHooks.clear();
    if (g_GameFileGraphics.clearSprites != nullptr) g_GameFileGraphics.clearSprites();
    Option_Reset();
    Path_FreeAll();
    TimeLine_Init();
    g_pTPAGChunk = nullptr;
    if (!GameFile_CheckContainer(s_reader, nullptr)) return false;
    bool ok = true;
    bool unknown = false;
    // The code and function chunks fix the bytecode up in place, and may come after the objects
    // and rooms whose code entries use it: entries take their words once the walk is done.
    Code_HoldWords();
    CLoadProgress progress;
    // The functions bind by name to the scripts and the extension functions, whose chunks may
    // come later in the file: they are bound once the walk has loaded every other chunk.
    std::vector<GameFileChunk> functions;
    GameFile_ForEachChunk(s_reader, [&](const GameFileChunk& chunk) {
        g_pRunnerLog->Output("Process Chunk: %s   %d\n", chunk.tagText, static_cast<int>(chunk.size));
        if (chunk.size == 0) return true;
        LoaderEntry* e = FindEntry(s_walkLoaders, chunk.tag);
        if (e == nullptr) {
            g_pRunnerLog->Output("unknown Chunk %s:%d\n", chunk.tagText, static_cast<int>(chunk.size));
            GameFile_SetError(chunk.tagText, chunk.headOffset, "unknown chunk tag");
            unknown = true;
            return true;
        }
        if (chunk.Is("FUNC")) {
            functions.push_back(chunk);
            return true;
        }
        // Memory the chunks before took may have grown the heap: what this one fills in bulk
        // is offered huge pages first.
        Host_HeapPagesAdvise();
        if (!LoaderOf(*e)(s_reader, chunk) && GameFile_HasError()) {
            ok = false;
            return false;
        }
        progress.ChunkDone(chunk);
        return true;
    });
    for (const GameFileChunk& chunk : functions) {
        if (!ok) break;
        if (!LoaderOf(*FindEntry(s_walkLoaders, chunk.tag))(s_reader, chunk) && GameFile_HasError()) ok = false;
        progress.ChunkDone(chunk);
    }
    Host_HeapPagesAdvise();
    Code_ReleaseWords();
    if (ok && g_SoundHooks.loaded != nullptr && !g_SoundHooks.loaded()) ok = false;
    // The game's assets by name, for scripts of the object runtime.
    if (ok && g_VMObjectRuntime) JS_CreateResourceObject();
    g_VMSettings.game.unsetVariableFails = g_GameOptions.unsetVariablesAreErrors;
    return ok && !unknown;
}

void GameFile_LogLoadReady() {
    if (!LoadProgressOn()) return;
    g_pRunnerLog->Output("Loading the game file: ready (%.1f MB) after %.1f s\n", static_cast<double>(s_fileSize) / kMB,
                         SecondsSinceLoadStart());
}

void GameFile_Free() {
    if (s_fileMap.data != nullptr && s_fileData == s_fileMap.data)
        Host_UnmapFile(&s_fileMap);
    else if (s_fileData != nullptr)
        MEM_FREE(s_fileData);
    s_fileData = nullptr;
    s_fileSize = 0;
    s_reader = CGameFileReader();
    if (s_debugData != nullptr) MEM_FREE(s_debugData);
    s_debugData = nullptr;
    g_DebugInfo = DebugInfo();
    g_GameHeader = GameHeader();
    g_GameStrings = GameStrings();
    g_pTPAGChunk = nullptr;
    JS_StopRuntime();
    if (g_GameFileGraphics.fileFreed != nullptr) g_GameFileGraphics.fileFreed();
    // The run state must not keep pointers into the freed file.
    g_RunnerGameState.gameHeader = nullptr;
    g_RunnerGameState.projectName = "";
    g_RunnerGameState.displayName = "";
}
