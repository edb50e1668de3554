#include "data/Buffer_Functions.h"
#include "data/DS_Functions.h"
#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Debug_Timing.h"
#include "foundation/IniFile.h"
#include "foundation/LoadSave.h"
#include "foundation/Random.h"
#include "foundation/String_Format.h"
#include "foundation/TempDirectory.h"
#include "foundation/Timing.h"
#include "host/Host_Window.h"
#include "runner/Runner_Extensions.h"
#include "runner/TimeLine_Class.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Graphics.h"
#include "runner/Window_Main.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Room_List.h"
#include "runner/Runner_ErrorHooks.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"
#include "runner/Runner_Particles.h"
#include "foundation/Runner_Paths.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Runner_Startup.h"
#include "runner/Runner_Network.h"
#include "runner/Runner_Store.h"
#include "runner/Runner_Services.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/Room_Run.h"
#include "data/Buffer.h"
#include "data/DS_Table.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Profiler.h"
#include "vm/Variable_State.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
IniFile* s_optionsIni = nullptr;
bool s_headlessExitReached = false;

bool PrepareExtensions() { return g_ExtensionHooks.prepare != nullptr ? g_ExtensionHooks.prepare() : true; }

// The sound step: the device and the current audio system (whose result is not used), then the
// older system's preloading, whose result decides.
bool PrepareSounds() {
    if (g_SoundHooks.prepare != nullptr) g_SoundHooks.prepare();
    return g_SoundHooks.preload != nullptr ? g_SoundHooks.preload() : true;
}


// The prepare sequence in its fixed order. Steps whose modules are not built yet succeed.
const PrepareStep kDefaultPrepareSteps[] = {
    {"Extension_Prepare() \n", PrepareExtensions, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", GameFile_PrepareScripts, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, nullptr},
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};
constexpr int kPrepareStepCount = static_cast<int>(sizeof kDefaultPrepareSteps / sizeof kDefaultPrepareSteps[0]);
bool (*s_prepareOverride[kPrepareStepCount])() = {};

// Without a debugger link starting its server fails, so a game whose header asks for it runs on
// without waiting.
bool StartDebugServer(int32_t port) { return g_DebuggerHooks.start != nullptr && g_DebuggerHooks.start(port); }
}  // namespace

void Runner_RegisterSoundFunctions() {
    if (g_SoundHooks.registerFunctions != nullptr) g_SoundHooks.registerFunctions();
}

void Runner_StartupFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = String_FormatV(format, args);
    va_end(args);
    // One line: a message that holds line breaks is joined.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    g_pRunnerLog->Output("%s\n", text.c_str());
    std::fprintf(stderr, "korvane-runner: %s\n", text.c_str());
    std::fflush(stderr);
    if (!g_bHeadless && !Error_FatalEnded) ShowMessageBox(text.c_str());
    // A game started by a switch that returns to its caller ends back into the calling game,
    // which then runs again; only a game run for itself ends the process with the failure.
    if (!g_RunnerEntry.launchedWithReturn) Runner_SetExitCode(1);
}

void Runner_ReportLoadError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = String_FormatV(format, args);
    va_end(args);
    Error_Show(text.c_str(), true);
}

void Runner_SetPrepareStep(int index, bool (*step)()) {
    if (index >= 0 && index < kPrepareStepCount) s_prepareOverride[index] = step;
}

void Runner_HeadlessExitPoint() {
    if (!g_bHeadless || s_headlessExitReached) return;
    s_headlessExitReached = true;
    if (Runner_ErrorWasReported()) Runner_NoteErrorReported();
    g_pRunnerLog->Output("Headless run: the first room creation code has run, ending with exit code %d\n",
                         Runner_ExitCode());
    g_bRunning = false;
}

bool Runner_HeadlessExitReached() { return s_headlessExitReached; }

void Runner_ReadOptionsIni(const char* path) {
    delete s_optionsIni;
    s_optionsIni = new IniFile(path, true);
    VirtualButtons_Load(s_optionsIni);
    LoadSave_Configure();
    if (g_SoundHooks.loadHook != nullptr) g_SoundHooks.loadHook();
    Option_ReadIni([](const char* section, const char* key) -> const char* {
        return s_optionsIni->ReadString(section, key, nullptr);
    });
}

bool Runner_InitSubsystems() {
    Timing_Init();
    CRC32_InitTable();
    if (!TempDirectory_Create()) g_pRunnerLog->Output("Could not create the temporary folder\n");
    // No touch of the game before (a button held as it ended) reaches this one.
    std::memset(g_Input.touchLive, 0, sizeof g_Input.touchLive);
    if (g_RunnerParticles.reset != nullptr) g_RunnerParticles.reset();
    Run_InitState();
    if (g_SoundHooks.platformInit != nullptr) g_SoundHooks.platformInit();
    // Every run starts with no error reported (a game switch runs start-up again).
    Error_Reset();
    // The named constants: a game switch starts from the built-in set again.
    Constant_Free();
    Constant_InitBuiltins();
    ObjectRoom_Init();
    s_headlessExitReached = false;
    ProcessMessages();
    return true;
}

FunctionFamilyList g_FunctionFamilies = {};

void InitZTLFunctions() {
    // Each family appends its built-ins to the function table, so this order fixes the ids. The
    // table is built afresh for every game file read.
    Function_Free();
    for (int32_t i = 0; i < g_FunctionFamilies.count; ++i) {
        const FunctionFamilyStep& step = g_FunctionFamilies.steps[i];
        g_pRunnerLog->Output("%s", step.label);
        if (step.registerFamily != nullptr) step.registerFamily();
    }
    g_pRunnerLog->Output("Fini\n");
}

// The display-mode codes of the options: colour depth, resolution and frequency.
namespace {
bool HasSplash() { return LoadSave_BundleFileExists("splash.png"); }
}  // namespace

bool Display_Init() {
    if (g_GameOptions.setDisplayMode) {
        // No display mode is ever changed here: the desktop keeps its own (a mode change of the
        // whole screen is not offered by the video layer).
        g_pRunnerLog->Output("Display mode change requested (depth %d, resolution %d, frequency %d): kept\n",
                             g_GameOptions.colourDepthCode, g_GameOptions.resolutionCode, g_GameOptions.frequencyCode);
    }
    g_pRunnerLog->Output("GR_D3D_Init()\n");
    uint32_t flags = g_GameHeader.flags;
    if (g_RunnerOptions.perParse.inAWindow) flags &= ~kHeaderFlagFullScreen;
    if (g_RunnerGraphics.init != nullptr &&
        !g_RunnerGraphics.init(g_GameHeader.windowWidth, g_GameHeader.windowHeight, flags))
        return false;
    g_pRunnerLog->Output("Background_InitTextures()\n");
    g_pRunnerLog->Output("Sprite_InitTextures()\n");
    g_pRunnerLog->Output("Font_InitTextures()\n");
    if (g_RunnerGraphics.initTextures != nullptr) g_RunnerGraphics.initTextures();
    return true;
}

bool LoadGameData() {
    g_pRunnerLog->Output("LoadGameData()\n");
    return GameFile_LoadChunks();
}

bool Runner_Prepare() {
    for (int i = 0; i < kPrepareStepCount; ++i) {
        const PrepareStep& s = kDefaultPrepareSteps[i];
        g_pRunnerLog->Output("%s", s.logLine);
        bool (*step)() = s_prepareOverride[i] != nullptr ? s_prepareOverride[i] : s.step;
        if (!step() && s.failMessage != nullptr) {
            Runner_StartupFailure("%s", s.failMessage);
            return false;
        }
    }
    if (g_SoundHooks.prepareAudio != nullptr) g_SoundHooks.prepareAudio();
    g_pRunnerLog->Output("InitGraphics() \n");
    GameFile_LogLoadReady();
    g_pRunnerLog->Output("Finished PrepareGame() \n");
    return true;
}

bool PrepareGame() {
    CRand_SetSeed(2101988);
    if (!LoadGameData()) {
        g_pRunnerLog->Output("Failed to load the game\n");
        Runner_StartupFailure("Failed to load the game %s: %s", g_RunnerOptions.gameFile.c_str(),
                              GameFile_LastError().c_str());
        return false;
    }
    // The game's name is known now, and with it its save area.
    LoadSave_RemoveStaleTemporaries();
    Variable_InitGlobalFlags();
    Runner_ApplyErrorOptions();
    g_pRunnerLog->Output("PrepareGame()\n");
    if (!Runner_Prepare()) return false;
    g_pRunnerLog->Output("Run_Start\n");
    Run_Start();
    return true;
}

void Runner_Start() {
    if (!RunnerLoadGame()) return;

    g_pRunnerLog->Output("Get Resolution\n");
    if (!Code_Load()) {
        Runner_StartupFailure("Failed to load the game %s: %s", g_RunnerOptions.gameFile.c_str(),
                              GameFile_LastError().c_str());
        return;
    }

    g_pRunnerLog->Output("Create Window\n");
    const char* caption = g_GameHeader.displayName != nullptr ? g_GameHeader.displayName : kDefaultDisplayName;
    const char* reason = "";
    if (!Window_Create(g_GameHeader.windowWidth, g_GameHeader.windowHeight, caption, g_GameHeader.flags, &reason)) {
        Runner_StartupFailure("No display: cannot open the game window (%s)", reason);
        return;
    }

    g_pRunnerLog->Output("Init Graphics\n");
    if (!Display_Init()) {
        // A failed device has already said why and chosen the exit code.
        Runner_StartupFailure("Failed to initialise the graphics");
        return;
    }
    g_pRunnerLog->Output("IO Init\n");
    IO_Init();
    g_pRunnerLog->Output("Process Messages\n");
    ProcessMessages();
    g_pRunnerLog->Output("Splash!\n");
    if (!g_bHeadless && HasSplash() && g_RunnerGraphics.drawSplash != nullptr) {
        const bool interpolation = g_RunnerGraphics.getInterpolation();
        g_RunnerGraphics.setInterpolation(true);
        for (int32_t frame = 0; frame < 5; ++frame) {
            g_RunnerGraphics.startFrame();
            g_RunnerGraphics.clear(0xFF000000u);
            g_RunnerGraphics.drawSplash(frame);
            g_RunnerGraphics.endFrame(true);
            ProcessMessages();
        }
        g_RunnerGraphics.setInterpolation(interpolation);
        g_RunnerGraphics.drawSplash(-1);
        IO_Clear();
    }
    g_pRunnerLog->Output("Start Frame\n");
    if (g_RunnerGraphics.startFrame != nullptr) g_RunnerGraphics.startFrame();
    g_pRunnerLog->Output("Part Create Textures\n");
    if (g_RunnerParticles.createTextures != nullptr) g_RunnerParticles.createTextures();
    g_pRunnerLog->Output("Debug Init Remote Interface\n");
    g_pRunnerLog->Output("VM Init\n");

    if (g_GameHeader.debuggerDisabled == 0) {
        bool start = true;
        if (!g_RunnerOptions.perParse.debug)
            g_RunnerOptions.newDebugger = true;
        else if (!g_RunnerOptions.newDebugger)
            start = false;
        if (start && !g_bDebuggerListening) {
            g_pUserConsole->Output("Start debug server\n");
            if (StartDebugServer(g_GameHeader.debuggerPort)) {
                g_bDebuggerListening = true;
                // Headless or in a window, play waits until the debugger lets it go.
                g_RunnerEntry.waitingForDebugger = true;
            } else {
                g_pUserConsole->Output("Failed to create debug server\n");
            }
        }
    }

    g_pRunnerLog->Output("Create Score Form\n");
    g_pRunnerLog->Output("Create Load Form\n");
    g_pRunnerLog->Output("Create Error Form\n");
    g_pRunnerLog->Output("Do The Work\n");
    PrepareGame();
}

void Profiler_DumpAtExit() {
    if (g_SoundHooks.quit != nullptr) g_SoundHooks.quit();
    if (Profiler::Initialised() && Profiler::DumpMode()) Profiler::Dump();
}

void Runner_Shutdown() {
    // Sockets go first: nothing of the game may reach a peer once the game's data starts to go.
    if (g_DebuggerHooks.close != nullptr) g_DebuggerHooks.close();
    if (g_NetworkHooks.destroyAll != nullptr) g_NetworkHooks.destroyAll();
    if (g_StoreHooks.shutdown != nullptr) g_StoreHooks.shutdown();
    if (g_ServiceHooks.shutdown != nullptr) g_ServiceHooks.shutdown();
    if (g_ExtensionHooks.free != nullptr) g_ExtensionHooks.free();
    ObjectRoom_Shutdown();
    Ds_DestroyAll();
    Buffer_FreeAll();
    Constant_Free();
    Function_Free();
    Code_Shutdown();
    Variable_Shutdown();
    Variable_FreeGlobalFlags();
    delete s_optionsIni;
    s_optionsIni = nullptr;
    TempDirectory_Delete();
    DebugTiming_PrintStats();
    for (int32_t i = 0; i < g_FunctionFamilies.count; ++i)
        if (g_FunctionFamilies.steps[i].shutdown != nullptr) g_FunctionFamilies.steps[i].shutdown();
    GameFile_FreeCode();
    GameFile_Free();
    if (g_SoundHooks.free != nullptr) g_SoundHooks.free();
    Profiler::Shutdown();
    if (g_RunnerGraphics.shutdown != nullptr) g_RunnerGraphics.shutdown();
    IO_Shutdown();
    Window_Destroy();
    Host_VideoQuit();
    Console_Close();
}

void Runner_SwitchGame(std::vector<std::string>& commandLine) {
    const std::string program = commandLine.empty() ? std::string() : commandLine[0];
    if (!g_RunnerEntry.switchGamePath.empty()) {
        std::vector<std::string> next{program, "-game", g_RunnerEntry.switchGamePath};
        if (!g_RunnerEntry.switchReturnPath.empty()) {
            next.push_back("-exit");
            next.push_back(g_RunnerEntry.switchReturnPath);
            g_pRunnerLog->Output("Switching to %s, returning to %s\n", g_RunnerEntry.switchGamePath.c_str(),
                                 g_RunnerEntry.switchReturnPath.c_str());
            g_RunnerEntry.launchedWithReturn = true;
        }
        commandLine = std::move(next);
        g_RunnerEntry.restart = true;
        // The next game keeps its saves in the folder it was asked with, whatever its name.
        Runner_InstallSaveArea(g_RunnerEntry.switchSaveFolder.c_str());
        g_RunnerEntry.switchGamePath.clear();
        g_RunnerEntry.switchReturnPath.clear();
        g_RunnerEntry.switchSaveFolder.clear();
    } else if (!g_RunnerOptions.returnGame.empty()) {
        commandLine = {program, "-game", g_RunnerOptions.returnGame};
        g_RunnerEntry.launchedWithReturn = false;
        g_RunnerEntry.restart = true;
        g_RunnerOptions.returnGame.clear();
        // The returning game's save area comes from its own name again.
        Runner_ForgetSaveArea();
    }
}

void Run_FreeState() {
    g_RunnerOptions.gameFile.clear();
    Runner_SetGameFilePath(nullptr);
    Runner_ResetRunState(RunReset::GameEnd);
}
