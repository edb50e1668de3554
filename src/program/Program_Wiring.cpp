#include "program/Program_Wiring.h"

#include "audio/Audio_Hooks.h"
#include "audio/Audio_ResourceFunctions.h"
#include "audio/Audio_DebugOverlay.h"
#include "builtins/Function_File.h"
#include "builtins/Function_Game.h"
#include "builtins/Function_Input.h"
#include "builtins/Function_Math.h"
#include "builtins/Function_Misc.h"
#include "builtins/Function_Resource.h"
#include "builtins/DsMap_Secure.h"
#include "builtins/Json_Convert.h"
#include "data/Buffer_Functions.h"
#include "data/DS_Functions.h"
#include "drawing/Background_Class.h"
#include "drawing/Font_Main.h"
#include "drawing/Function_D3D.h"
#include "drawing/Function_Font.h"
#include "drawing/Function_ImageResource.h"
#include "drawing/Function_Graphics.h"
#include "drawing/Room_Draw.h"
#include "drawing/Room_Views.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "drawing/Function_Images.h"
#include "drawing/Skeleton_Sprite.h"
#include "drawing/Sprite_Class.h"
#include "audio/Audio_Actions.h"
#include "drawing/Function_Action.h"
#include "particles/Particle_Actions.h"
#include "drawing/Text_Draw.h"
#include "graphics/Shader_Program.h"
#include "graphics/Shader_Resource.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Display.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Dialog_Draw.h"
#include "graphics/Graphics_Runner.h"
#include "graphics/ImageTable.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Surface.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Shader_Functions.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"
#include "runner/GameFile_Graphics.h"
#include "net/RemoteDebug_Link.h"
#include "net/Debug_Log.h"
#include "net/Network_Functions.h"
#include "net/Http_Request.h"
#include "particles/Particle_Effects.h"
#include "particles/Particle_Functions.h"
#include "particles/Particle_System.h"
#include "runner/Async_Request.h"
#include "runner/Buffer_Async.h"
#include "runner/Dialog_Main.h"
#include "runner/Instance.h"
#include "runner/Instance_Skeleton.h"
#include "runner/Object_Class.h"
#include "runner/Path_Class.h"
#include "runner/Room_List.h"
#include "runner/TimeLine_Class.h"
#include "runner/IO_Input.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/Instance_References.h"
#include "runner/Event_Class.h"
#include "runner/Object_Class.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/MotionGrid.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Network.h"
#include "runner/Runner_Particles.h"
#include "runner/Runner_Messages.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Runner_ErrorHooks.h"
#include "runner/Runner_Services.h"
#include "runner/Runner_Store.h"
#include "runner/Runner_Startup.h"
#include "runner/Run_Score.h"
#include "runner/Sprite_Shape.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Host.h"
#include "script_objects/JS_Json.h"
#include "script_objects/JS_Runtime.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_Runner.h"
#include "services/Extension_External.h"
#include "services/Extension_Package.h"
#include "services/Service_Constants.h"
#include "services/IAP_Functions.h"
#include "services/Service_Builtins.h"
#include "services/Service_Functions.h"
#include "services/Store_Functions.h"
#include "services/Store_Library.h"
#include "services/Service_Variables.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// Families registered behind one console text: the buffers with the vertex buffers, the shaders
// with the vertex formats.
void InitBufferFamilies() {
    InitBufferFunctions();
    InitVertexBufferFunctions();
}
void InitShaderFamilies() {
    InitShaderFunctions();
    InitVertexFormatFunctions();
}
// The end of a game: the text state resets and the vertex formats go (buffers that use one lose
// it; frozen buffers keep drawing in their layout); what the room drawing remembered of its
// lists goes with the rooms.
void GraphicsGameEnd() {
    Text_Reset();
    VertexFormat_Reset();
    RoomDraw_ForgetProofs();
}
// The vertex buffers go before the formats they hold.
void FreeVertexData() {
    VertexBuffer_FreeAll();
    VertexFormat_Reset();
}

// The high-score table's text, as draw_text and string_width give it.
void HighScoreText(float x, float y, const char* text) { Text_Draw(x, y, text, -1, -1); }
int32_t HighScoreTextWidth(const char* text) { return Text_StringWidth(text, -1); }

// The actions start with no action particle system and empty slots.
void InitActionFamily() {
    Particle_ActionReset();
    InitActionFunctions();
}

// The built-in function families in registration order: the order fixes the function ids. A
// family whose subsystem is not built yet registers nothing but keeps its place in the log.
const FunctionFamilyStep kFunctionFamilies[] = {
    {"HighScore..", HighScore_Start, HighScore_Save},
    {"Game..", InitGameFunctions, nullptr},
    {"Math..", InitMathFunctions, nullptr},
    {"Graphic..", InitGraphicsFunctions, Text_Shutdown},
    {"Action..", InitActionFamily, nullptr},
    {"File..", InitFileFunctions, File_CloseAll},
    {"Resource..", InitResourceFunctions, Font_FreeAll},
    {"Interaction..", InitInteractionFunctions, nullptr},
    {"3D..", InitD3DFunctions, D3D_Shutdown},
    {"Particle..", InitParticleFunctions, Particle_Shutdown},
    {"Misc..", InitMiscFunctions, nullptr},
    {"DS..", InitDSFunctions, nullptr},
    {"Sound..", Runner_RegisterSoundFunctions, nullptr},
    {"Physics..", InitPhysicsFunctions, Physics_Shutdown},
    {"Gamepad..", InitGamepadFunctions, nullptr},
    {"Buffers..", InitBufferFamilies, nullptr},
    {"Networking..", InitNetworkFunctions, nullptr},
    {"Shaders..", InitShaderFamilies, FreeVertexData},
    {"Vostrel..", InitServiceFamilies, nullptr},
};

// The built-in variable families the variable table looks its names up in.
BuiltinVariableFamily s_variableFamilies[4];

int32_t InstanceIdOf(const CInstance* instance) { return instance->id; }

bool LoadTexturePages(const CGameFileReader& file, const GameFileChunk& chunk) {
    return TPage_LoadTextures(file, chunk, g_pTPAGChunk);
}

void GameFileFreed() {
    Sprite_Clear();
    Background_Clear();
    Font_FileFreed();
    TPage_Reset();
    Shader_FreeAll();
}

// The sprite and background lists empty before a chunk walk.
void ClearImages() {
    Sprite_Clear();
    Background_Clear();
}

bool BackgroundSizeOf(int32_t index, int32_t* width, int32_t* height) {
    const CBackground* b = Background_Get(index);
    if (b == nullptr) return false;
    *width = b->width;
    *height = b->height;
    return true;
}

// The sprite list's records as the built-in variables and the collision code read them.
bool SpriteInfoOf(int32_t index, SpriteInfo* out) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return false;
    *out = SpriteInfo{sprite->width, sprite->height, sprite->originX, sprite->originY, sprite->frameCount};
    return true;
}

// A sprite the list lacks is asked of the runner's own lookup (from the built-in variables'
// sprite sizes).
bool (*s_shapeBeforeSprites)(int32_t index, SpriteShape* out) = nullptr;

bool SpriteShapeOf(int32_t index, SpriteShape* out) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return s_shapeBeforeSprites != nullptr && s_shapeBeforeSprites(index, out);
    sprite->GetShape(out);
    return true;
}

}  // namespace

// Every program that links the engine (the runner, the tests, the tools, the benchmarks and the
// fuzz targets) is wired before its main runs: the build links this file whole into each one.
// The hook structs it fills are constant-initialised, so they are ready before this runs.
[[maybe_unused]] const bool g_WiredAtLoad = (Program_Wire(), true);

void Program_Wire() {
    static bool wired = false;
    if (wired) return;
    wired = true;
    // The compiled-in image table: particle shapes and the debug font's sheet.
    ImageTable_Set(g_ImageTableData, g_ImageTableSize);
    // The vertex buffers behind the buffer built-ins.
    g_VertexBufferView = VertexBuffer_View;
    g_HighScoreDrawing = {HighScoreText, HighScoreTextWidth};
    g_ActionRoutines[ACTION_FROM_SERVICES] = Services_ActionRoutines();
    g_ActionRoutines[ACTION_FROM_AUDIO] = Audio_ActionRoutines();
    g_ActionRoutines[ACTION_FROM_PARTICLES] = Particle_ActionRoutines();
    // Foundation: the consoles leave full screen before a box and mirror lines to the debugger.
    g_ConsoleHooks = {[] { Display_LeaveFullscreen(); }, Debug_AppendLog};
    // The message pump ends the game on a stop signal.
    g_MessagePumpHooks.stopRequested = Runner_EndGameOnStopSignal;

    // Interpreter: the runner's instances behind instance references and with-blocks.
    g_InstanceReferences = {InstanceRef_Get,         InstanceRef_Set, InstanceRef_ObjectName,
                            InstanceRef_CollectWith, InstanceIdOf,    InstanceRef_Single};
    // The built-in variables: the runner's accessor families, then the services' variables; the
    // constants: the built-in set, then the services'.
    s_variableFamilies[0] = VariableAccessors_Instance();
    s_variableFamilies[1] = VariableAccessors_Physics();
    // Physics: rooms' worlds, instances' bodies, the motion phase's step, the phy_* variables;
    // its checks report with their context.
    g_PhysicsHooks = Physics_RunnerHooks();
    g_PhysicsVariables = Physics_VariableHooks();
    Physics_InstallAssertHook();
    s_variableFamilies[2] = VariableAccessors_Engine();
    s_variableFamilies[3] = VariableAccessors_Room();
    g_BuiltinVariableSources = {s_variableFamilies, 4, InitServiceVariables};
    g_MoreConstants = InitServiceConstants;
    g_ExternalLibrary = External_LibraryHooks();
    g_AsyncStagedEvents = External_PostStagedEvents;
    g_ExtensionHooks = Extension_RunnerHooks();
    g_VMHooks.extensionCall = Extension_Call;
    Function_SetExtensionLookup(Extension_FindFunction);
    // The asset lists of the "resource" object (the script list is the interpreter's own).
    g_AssetLists[ASSET_LOOKUP_AUDIO] = Audio_AssetList();
    g_AssetLists[ASSET_LOOKUP_OBJECT] = {[] { return g_ObjectCount; }, [](int32_t i) { return Object_Exists(i); },
                                         Object_GetName};
    g_AssetLists[ASSET_LOOKUP_SPRITE] = {Sprite_Count, Sprite_Exists, Sprite_GetName};
    g_AssetLists[ASSET_LOOKUP_PATH] = {Path_Count, Path_Exists, Path_GetName};
    g_AssetLists[ASSET_LOOKUP_TIMELINE] = {TimeLine_Count, TimeLine_Exists, TimeLine_GetName};
    g_AssetLists[ASSET_LOOKUP_ROOM] = {Room_Count, Room_Exists, Room_GetName};
    // Sprites and backgrounds: their sizes for the built-in variables; the sprites' boxes and
    // masks for collisions, before the runner's own stand-in.
    g_VariableDrawing = {SpriteInfoOf, BackgroundSizeOf};
    s_shapeBeforeSprites = g_SpriteShapes.get;
    g_SpriteShapes.get = SpriteShapeOf;
    // Instances' skeleton states: made, copied, posed and tested by the skeleton sprites.
    g_InstanceSkeletons = Skeleton_InstanceHooks();

    // The chunk walk's sprite and texture loaders; surfaces and targets go with the device.
    g_GameFileGraphics = {ClearImages, Sprite_Load,     LoadTexturePages, GameFileFreed,
                          Font_Load,   Background_Load, Shader_Load};
    g_AssetLists[ASSET_LOOKUP_BACKGROUND] = {Background_Count, Background_Exists, Background_GetName};
    g_AssetLists[ASSET_LOOKUP_FONT] = {Font_Count, Font_Exists, Font_GetName};
    g_BufferSurfaceHooks = Images_BufferSurfaceHooks();
    // Input: the mouse's room position through the drawn views.
    IO_MouseRoomPositionHook = Mouse_GetRoomPos;
    // The runner's graphics: the device's entries; then the room drawing's: the draw phase, the
    // render size of a starting room, the GUI projection that a surface reset during the GUI
    // pass puts back, and the end of a game, which leaves no font, alignment or draw colour
    // behind.
    RunnerGraphicsHooks graphics = Graphics_RunnerHooks();
    graphics.drawRoom = DrawRoom;
    graphics.updateRenderSize = Room_UpdateRenderSize;
    graphics.resetGui = GUI_Reset;
    graphics.gameEnd = GraphicsGameEnd;
    g_RunnerGraphics = graphics;
    // Virtual buttons: hit tests and drawing through the GUI transform.
    g_GuiProjection = {GUI_WindowToGuiMatrix,
                       [](int32_t* w, int32_t* h) {
                           *w = g_Gui.width;
                           *h = g_Gui.height;
                       },
                       [](int32_t* x, int32_t* y) { Window_GetApplicationRect(x, y, nullptr, nullptr); }};
    // Surfaces: the GUI pass, its projection, and the application surface's resize at the next
    // drawn frame.
    g_SurfaceHooks = {[] { return g_RoomDraw.inGUIPass; }, GUI_SetProjection,
                      [](int32_t w, int32_t h) {
                          g_RoomDraw.resizePending = true;
                          g_RoomDraw.pendingWidth = w;
                          g_RoomDraw.pendingHeight = h;
                      }};
    g_VariableGraphics = {[] { return g_ApplicationSurface; }, Graphics_DisplayAA};
    // The date built-ins' clock behind the built-in variables.
    g_VariableDates.currentDate = Date_GetCurrent;
    // The error report: events and objects, a shader's compile error; a fatal error ends the
    // game (or the process, the temporary folder first).
    ErrorHostHooks errors = {};
    errors.eventInfo = Event_GetCurrentInfo;
    errors.eventDescription = Event_GetDescription;
    errors.objectName = Object_GetName;
    errors.shaderError = Shader_ErrorContext;
    errors.debuggerConnected = Debug_IsConnected;
    errors.debuggerShowError = Debug_ShowError;
    g_ErrorHost = Runner_ErrorHooks(errors);
    g_ErrorExitProcess = Runner_ExitAfterFatalError;
    // mp_grid_draw: its cells through the primitive cores.
    g_MotionGridDraw.rectangleColour = Draw_RectangleColour;

    // The object runtime behind the interpreter's objects.
    g_JSHooks = JS_Hooks();
    // The object runtime's JSON object converts single values as json_encode and json_decode do.
    g_JSJsonHooks = {JsonFromValue, JsonToValue};
    // Secure map files: the data family's two rows, through the JSON forms.
    g_DsSecureMapHooks = {F_DsMapSecureSave, F_DsMapSecureLoad};
    // Asynchronous buffer files: the buffer family's five rows, through the request list.
    g_BufferAsyncHooks = {BufferAsync_Save, BufferAsync_Load, BufferAsync_GroupBegin, BufferAsync_GroupEnd,
                          BufferAsync_GroupOption};

    // The resource family's rows that live above the built-ins.
    g_ResourceRoutines[RESOURCE_FROM_FONTS] = Font_ResourceRoutines();
    g_ResourceRoutines[RESOURCE_FROM_SPRITES] = Sprite_ResourceRoutines();
    g_ResourceRoutines[RESOURCE_FROM_BACKGROUNDS] = Background_ResourceRoutines();
    g_ResourceRoutines[RESOURCE_FROM_SOUNDS] = Audio_ResourceRoutines();
    // Particle systems: the runner's calls and the room drawer's particle stream.
    g_RunnerParticles = {Particle_Reset, Particle_CreateShapeTextures, ParticleSystem_UpdateAll, Effect_Clear};
    g_RoomParticles = {ParticleSystem_MaxDepth, ParticleSystem_NextDepthBelow, ParticleSystem_DrawAtDepth};

    // Sound: the runner's sound layer and the debug overlay's audio drawing.
    g_SoundHooks = Audio_RunnerHooks();
    DebugOverlay_AudioHook = Audio_DrawDebugOverlays;

    // Networking: the poll of every socket once a step, and their end at shutdown.
    g_NetworkHooks = {Network_Tick, Network_DestroyAllSockets};
    // The store service: its update after the network poll, its end after the sockets'.
    g_StoreHooks = {Steam_Update, Steam_Shutdown};
    // The remote debugger's link: its server, its poll once a frame, its close.
    g_DebuggerHooks = {Debug_StartServer, Debug_Tick, Debug_CloseServer};
    g_VMHooks.debugTick = Debug_Tick;
    g_VMHooks.debugBreak = Debug_OnBreak;
    // HTTP: the requests of the built-ins and of web images go to the network layer's threads.
    g_HttpHooks = Http_Hooks();
    g_DialogHooks = DialogHooks{Debug_BeginModal, Debug_EndModal, DialogDraw_ModalFrame, DialogDraw_HitTest};
    // Services: their step, asynchronous answers, pause event, shutdown and purchases' data.
    g_ServiceHooks = {Services_Step, Services_AsyncEvents, Services_ProcessCallbacks, Services_RegisterPauseEvent,
                      Services_Shutdown, Services_ResetProcess};
    g_VariableStore = {IAP_CurrentData};

    // Runner: the built-in function families.
    g_FunctionFamilies = {kFunctionFamilies,
                          static_cast<int32_t>(sizeof kFunctionFamilies / sizeof kFunctionFamilies[0])};
}
