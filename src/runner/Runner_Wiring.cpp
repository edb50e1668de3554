#include "runner/Runner_Wiring.h"

#include "builtins/Function_File.h"
#include "builtins/Function_Game.h"
#include "builtins/Function_Input.h"
#include "builtins/Function_Math.h"
#include "builtins/Function_Misc.h"
#include "data/Buffer_Functions.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "graphics/Display.h"
#include "net/Debug_Log.h"
#include "runner/Instance.h"
#include "runner/Instance_References.h"
#include "runner/Runner_Messages.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Runner_Startup.h"
#include "runner/Variable_Families.h"
#include "services/Service_Constants.h"
#include "services/Service_Variables.h"
#include "vm/Code_Constant.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// The built-in function families in registration order: the order fixes the function ids. A
// family whose subsystem is not built yet registers nothing but keeps its place in the log.
const FunctionFamilyStep kFunctionFamilies[] = {
    {"HighScore..", nullptr, nullptr},
    {"Game..", InitGameFunctions, nullptr},
    {"Math..", InitMathFunctions, nullptr},
    {"Graphic..", nullptr, nullptr},
    {"Action..", nullptr, nullptr},
    {"File..", InitFileFunctions, File_CloseAll},
    {"Resource..", nullptr, nullptr},
    {"Interaction..", InitInteractionFunctions, nullptr},
    {"3D..", nullptr, nullptr},
    {"Particle..", nullptr, nullptr},
    {"Misc..", InitMiscFunctions, nullptr},
    {"DS..", InitDSFunctions, nullptr},
    {"Sound..", Runner_RegisterSoundFunctions, nullptr},
    {"Physics..", nullptr, nullptr},
    {"Gamepad..", InitGamepadFunctions, nullptr},
    {"Buffers..", InitBufferFunctions, nullptr},
    {"Networking..", nullptr, nullptr},
    {"Shaders..", nullptr, nullptr},
    {"Vostrel..", nullptr, nullptr},
};

// The built-in variable families the variable table looks its names up in.
BuiltinVariableFamily s_variableFamilies[4];

int32_t InstanceIdOf(const CInstance* instance) { return instance->id; }

}  // namespace

// Every program that links the engine (the runner, the tests, the tools, the benchmarks and the
// fuzz targets) is wired before its main runs: the build links this file whole into each one.
// The hook structs it fills are constant-initialised, so they are ready before this runs.
[[maybe_unused]] const bool g_WiredAtLoad = (Runner_Wire(), true);

void Runner_Wire() {
    // Foundation: the consoles leave full screen before a box and mirror lines to the debugger.
    g_ConsoleHooks.leaveFullscreen = [] { Display_LeaveFullscreen(); };
    g_ConsoleHooks.debuggerLog = Debug_AppendLog;
    // The message pump ends the game on a stop signal.
    g_MessagePumpHooks.stopRequested = Runner_EndGameOnStopSignal;

    // Interpreter: the runner's instances behind instance references and with-blocks.
    g_InstanceReferences = {InstanceRef_Get, InstanceRef_Set, InstanceRef_ObjectName, InstanceRef_CollectWith,
                            InstanceIdOf};
    // The built-in variables: the runner's accessor families, then the services' variables; the
    // constants: the built-in set, then the services'.
    s_variableFamilies[0] = VariableAccessors_Instance();
    s_variableFamilies[1] = VariableAccessors_Physics();
    s_variableFamilies[2] = VariableAccessors_Engine();
    s_variableFamilies[3] = VariableAccessors_Room();
    g_BuiltinVariableSources = {s_variableFamilies, 4, InitServiceVariables};
    g_MoreConstants = InitServiceConstants;

    // Runner: the built-in function families.
    g_FunctionFamilies = {kFunctionFamilies, static_cast<int32_t>(sizeof kFunctionFamilies / sizeof kFunctionFamilies[0])};
}
