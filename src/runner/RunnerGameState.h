// The runner's engine-wide values that scripts see through built-in variables: the current
// room, score, lives and health, the game's identity, the caption settings, the frame rate, the
// event being run, the asynchronous event being dispatched, and facts about the loaded game file.
#pragma once

#include <cstdint>

// Runner_ExternalsDisabled, the start-up flag that turns native calls off, is one of the
// interpreter's settings.
#include "vm/VM_Settings.h"

struct RefString;

struct RunnerGameState {
    int32_t currentRoom = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    int32_t gameId = 0;              // from the general header
    const char* displayName = "";    // the game's display name (not owned)
    const char* projectName = "";    // the game's project name (not owned)
    uint8_t showScore = 1;
    uint8_t showLives = 0;
    uint8_t showHealth = 0;
    uint8_t captionSettingsChanged = 0;  // set by show_score and action_set_caption
    RefString* captionScore = nullptr;   // one reference held each; null when none
    RefString* captionLives = nullptr;
    RefString* captionHealth = nullptr;
    int32_t cursorSprite = -1;
    int32_t fps = 0;                 // frames counted in the last whole second
    float fpsReal = 0.0f;            // the measured frame rate
    // The event context of the running code.
    int32_t eventType = -1;
    int32_t eventNumber = 0;
    int32_t eventObject = -1;
    int32_t eventAction = 0;
    int32_t viewCurrent = 0;         // the view being drawn
    // Relative flag of the action being performed; clear at the start of each event's run. No
    // code sets it while a run is under way, so the next run of a dispatch's walk, which the run
    // loop may start itself, finds it clear as the run before left it.
    uint8_t argumentRelative = 0;
    int64_t deltaTime = 0;           // delta_time: microseconds between the starts of the last two steps
    int32_t asyncLoadMap = -1;       // ds_map of the asynchronous event being dispatched
    const uint8_t* gameHeader = nullptr;  // general header; bit 0 of byte 0 is the debugger flag
    bool hasCodeChunk = true;
    int32_t globalVariableCount = 0; // from the VARI header
};

extern RunnerGameState g_RunnerGameState;

// Releases the caption records held by the state.
void RunnerGameState_ReleaseCaptions();
