// The "Interaction.." group of built-ins: the keyboard, mouse and joystick members read the
// runner's input state and the legacy joysticks; keys a script presses reach only the game's own
// window. The high-score members keep the runner's table of the ten best scores. The message,
// question, input and file-dialog members show the runner's dialogs; the legacy splash and
// message-styling members do nothing (the styling ones say so on the runner log).
#include "builtins/Function_Input.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"
#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "host/Host_Gamepad.h"
#include "host/Host_KeyQueue.h"
#include "runner/Dialog_Main.h"
#include "runner/IO_Input.h"
#include "runner/Input_Record.h"
#include "runner/RunnerGameState.h"
#include "runner/Run_Score.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/JS_Conversion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Serves the script calls for dialogs, high scores, keyboard, mouse and joysticks.
// InitInteractionFunctions registers the table, and a call then converts its arguments, asks the
// runner or the host, and stores the answer in result. Input comes from three places: the step's
// tables in g_Input, direct host queries, and the pending values that change while messages are
// pumped, which the wait functions watch. Functions that show a dialog, or stand in for one, often
// end with IO_Clear, so that keys and clicks from that time are not reported to the script
// afterwards. High-score settings are kept in g_HighScoreSettings.
#define INPUT_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)

// Truth values reach the script as the reals 1 and 0, not as a bool kind.
void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }

// A "raw" argument: the value converted to a number by its kind (a string is parsed, a bool is
// 0 or 1), never its payload bytes reinterpreted.
double Raw(const RValue* args, int32_t i) {
    // The conversion writes to a temporary, so the script's argument stays as it was.
    RValue number = RValue_MakeReal(0.0);
    F_JS_ToNumber(&number, &args[i]);
    // If the conversion leaves something other than a real, the argument counts as 0. The number
    // is copied out before the temporary is released.
    const double d = RValue_IsReal(&number) ? number.val : 0.0;
    RValue_Release(&number);
    return d;
}
// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// RawTruncated drops the fraction instead, so 2.9 gives 2.
int32_t RawRounded(const RValue* args, int32_t i) { return VM_TruncInt32(std::nearbyint(Raw(args, i)), 0); }
int32_t RawTruncated(const RValue* args, int32_t i) { return VM_TruncInt32(Raw(args, i), 0); }
// Joystick 2 is selected by 2; every other value selects joystick 1.
int JoystickId(const RValue* args) { return RawTruncated(args, 0) == 2 ? 1 : 0; }

// The key checks on one of the step's key tables (held, pressed or released): 0 no key at all,
// 1 any key, 2-255 that key. The table is read here, in the call, not through a query per key.
bool CheckKey(int32_t key, const uint8_t (&table)[256]) {
    // Codes in this range index the table directly. With only key 65 set, 65 and 1 answer true
    // while 0 and 66 answer false.
    if (key >= 2 && key <= 255) return table[key] != 0;
    // Codes outside the table, such as -1 or 256, answer false and are not used as an index.
    if (key != 0 && key != 1) return false;
    bool any = false;
    // The scan covers the whole table, entries 0 and 1 included, and stops at the first one set.
    for (int32_t k = 0; k <= 255 && !any; ++k) any = table[k] != 0;
    return key == 1 ? any : !any;
}

// Waits for a key (or a mouse button) while the window's messages are pumped. No input can come
// in a headless run or while a playback file stands in for the window, and a close request ends
// the wait.
void WaitFor(const int32_t* recorded) {
    // Pumping once before the first test lets input that is already queued end the wait without a
    // sleep.
    ProcessMessages();
    // The value is read through the pointer on each pass because the message pump changes it from
    // outside this function. The caller must zero it beforehand, or the loop ends at once.
    while (*recorded == 0 && g_bRunning && !g_bHeadless && !InputRecord_Playing()) {
        Timing_Sleep(50000);
        ProcessMessages();
    }
}

INPUT_BUILTIN(F_NotAvailable) {
    // One function stands in for many names, so the line takes the name of the built-in being
    // called from CurrentBuiltinName. The result is left alone.
    g_pUserConsole->Output("%s: not available yet\n", CurrentBuiltinName);
    (void)result;
    (void)args;
}

// ---- Messages, questions and input dialogs ----

INPUT_BUILTIN(F_ShowMessage) {
    // The text object lives until the end of the full statement, so the pointer from c_str stays
    // valid for the whole call.
    Dialog_Message(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str());
    IO_Clear();
    (void)result;
}
INPUT_BUILTIN(F_ShowQuestion) {
    // The answer is stored first; clearing the input afterwards does not affect it.
    SetFlag(result, Dialog_Question(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str()));
    IO_Clear();
}
INPUT_BUILTIN(F_ShowMessageAsync) {
    // The number that the dialog call returns goes straight to the script. The input is cleared as
    // soon as that call returns.
    RValue_SetReal(result, Dialog_AsyncMessage(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str()));
    IO_Clear();
}
INPUT_BUILTIN(F_ShowQuestionAsync) {
    RValue_SetReal(result, Dialog_AsyncQuestion(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str()));
    IO_Clear();
}
// The modal input dialog: true with the edited text.
bool AskText(const RValue* args, std::string* text) {
    // Argument 0 is the prompt and argument 1 the text that the field starts with. The text is
    // meant to be used only when this returns true.
    const bool ok =
        Dialog_Input(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str(), Dialog_ValueText(&args[1]).c_str(), text);
    IO_Clear();
    return ok;
}
INPUT_BUILTIN(F_GetString) {
    std::string text;
    // A cancelled dialog gives an empty string, not the starting text from argument 1.
    RValue_SetString(result, AskText(args, &text) ? text.c_str() : "");
}
INPUT_BUILTIN(F_GetInteger) {
    std::string text;
    // A cancelled dialog gives 0, not the starting value from argument 1.
    RValue_SetReal(result, AskText(args, &text) ? Dialog_TextToNumber(text.c_str()) : 0.0);
}
INPUT_BUILTIN(F_GetStringAsync) {
    // Registered for both get_string_async and get_integer_async, so a number is asked for through
    // the same text dialog.
    RValue_SetReal(result, Dialog_AsyncInput(Dialog_GetCaption(), Dialog_ValueText(&args[0]).c_str(),
                                             Dialog_ValueText(&args[1]).c_str()));
}
INPUT_BUILTIN(F_GetLoginAsync) {
    RValue_SetReal(result, Dialog_AsyncLogin(Dialog_ValueText(&args[0]).c_str(), Dialog_ValueText(&args[1]).c_str()));
}
INPUT_BUILTIN(F_ShowError) {
    const char* message = Argument_GetString(args, 0);
    // A null message is replaced by an empty one before it goes to Code_Error.
    Code_Error(message != nullptr ? message : "", Argument_GetBool(args, 1));
    (void)result;
}

// ---- File dialogs ----

// A chosen path is allowed to the file functions as exactly that file, then returned.
void FileDialog(RValue* result, const RValue* args, bool save, bool ext) {
    const char* filter = Argument_GetString(args, 0);
    const char* name = Argument_GetString(args, 1);
    // The two-argument versions have no arguments 2 and 3, so these are read only for the ext
    // versions; otherwise the read would pass the end of what the script supplied.
    const char* directory = ext ? Argument_GetString(args, 2) : nullptr;
    const char* title = ext ? Argument_GetString(args, 3) : nullptr;
    std::string path;
    if (Dialog_FileName(save, filter, name, directory, title, &path)) {
        // The entry is made before the script receives the path, so its next file call already
        // finds it. A save dialog opens the path for writing and an open dialog for reading; a
        // cancelled one adds nothing and answers an empty string.
        LoadSave_AddToWhitelist(save ? LOADSAVE_WHITELIST_WRITE : LOADSAVE_WHITELIST_READ, path.c_str(), false);
        RValue_SetString(result, path.c_str());
    } else {
        RValue_SetString(result, "");
    }
    IO_Clear();
}
INPUT_BUILTIN(F_GetOpenFilename) { FileDialog(result, args, false, false); }
INPUT_BUILTIN(F_GetSaveFilename) { FileDialog(result, args, true, false); }
INPUT_BUILTIN(F_GetOpenFilenameExt) { FileDialog(result, args, false, true); }
INPUT_BUILTIN(F_GetSaveFilenameExt) { FileDialog(result, args, true, true); }

// ---- Legacy members ----

// The splash screens show nothing; they clear the input as a closed one would.
INPUT_BUILTIN(F_ClearsInput) {
    IO_Clear();
    (void)result;
    (void)args;
}

// The members that only say they are not there; each names its line, and whether it clears the
// input and what it answers.
struct LegacyLine {
    // Must equal the registered name exactly, since F_Legacy finds its row by comparing the two.
    const char* name;
    // Carries its own line break, as the output call adds none.
    const char* line;
    bool clears;
    int32_t answer;  // 0 the real 0, 1 the real 1, 2 the empty string
};
constexpr LegacyLine kLegacyLines[] = {
    {"show_message_ext", "show_message_ext(str,but1,but2,but3) not impleneted\n", true, 1},
    {"show_menu", "show_menu(str,default) not implemented.\n", true, 0},
    {"show_menu_pos", "show_menu_pos(X,Y,str,default) not implemented.\n", true, 0},
    {"get_color", "get_color(def) is not implemented\n", true, 0},
    {"get_directory", "get_directory(dname) not implemented.\n", true, 2},
    {"get_directory_alt", "get_directory_alt(capt,root) not implemented.\n", true, 2},
    {"show_info", "show_info(str) not supported\n", true, 0},
    {"load_info", "load_info(str) not supported\n", false, 0},
    {"message_background", "message_background(back) not impleneted\n", false, 0},
    {"message_button", "message_button(spr) not impleneted\n", false, 0},
    {"message_alpha", "message_alpha(alpha) not impleneted\n", false, 0},
    {"message_text_font", "message_text_font(name,size,color,style) not impleneted\n", false, 0},
    {"message_button_font", "message_button_font(name,size,color,style) not impleneted\n", false, 0},
    {"message_input_font", "message_input_font(name,size,color,style) not impleneted\n", false, 0},
    {"message_mouse_color", "message_mouse_color(col) not impleneted\n", false, 0},
    {"message_input_color", "message_input_color(col) not impleneted\n", false, 0},
    {"message_position", "message_position(x,y) not impleneted\n", false, 0},
    {"message_size", "message_size(w,h)not impleneted\n", false, 0},
    {"message_caption", "message_caption(show,str) not impleneted\n", false, 0},
};
INPUT_BUILTIN(F_Legacy) {
    (void)args;
    // Searches by the name of the running built-in. A name registered with F_Legacy but absent
    // from the list would print nothing and leave the result unset, so a new name needs an entry
    // in both tables.
    for (const LegacyLine& l : kLegacyLines) {
        if (std::strcmp(l.name, CurrentBuiltinName) != 0) continue;
        // The text is passed as data for %s, so a percent sign in it would not be taken as a
        // format.
        g_pRunnerLog->Output("%s", l.line);
        if (l.clears) IO_Clear();
        if (l.answer == 2)
            RValue_SetString(result, "");
        else
            RValue_SetReal(result, l.answer);
        return;
    }
}

// The high-score table.
INPUT_BUILTIN(F_HighscoreAdd) { HighScore_Add(Argument_GetString(args, 0), Argument_GetInt32(args, 1)); (void)result; }
// Takes no arguments: the entry gets a fixed name and the game's current score.
INPUT_BUILTIN(F_HighscoreAddCurrent) {
    HighScore_Add("DEFAULT", g_RunnerGameState.score);
    IO_Clear();
    (void)result;
    (void)args;
}
INPUT_BUILTIN(F_HighscoreValue) { RValue_SetReal(result, HighScore_GetValue(Argument_GetInt32(args, 0))); }
INPUT_BUILTIN(F_HighscoreName) { RValue_SetString(result, HighScore_GetName(Argument_GetInt32(args, 0))); }
INPUT_BUILTIN(F_HighscoreClear) {
    HighScore_Clear();
    (void)result;
    (void)args;
}
// Each place's name at the left edge and its score ending at the right edge, a tenth of the
// height (whole pixels) per place, in the current font, colour and alignment.
INPUT_BUILTIN(F_DrawHighscore) {
    (void)result;
    // Both callbacks are needed, since the scores can't be placed at the right edge without their
    // width.
    if (g_HighScoreDrawing.draw == nullptr || g_HighScoreDrawing.width == nullptr) return;
    const int32_t x1 = Argument_GetInt32(args, 0), y1 = Argument_GetInt32(args, 1);
    const int32_t x2 = Argument_GetInt32(args, 2), y2 = Argument_GetInt32(args, 3);
    // The subtraction is done in 64 bits, so distant corners can't overflow it. The division drops
    // the fraction: from 10 to 215 the step is 205 / 10 = 20, which puts place 1 at 10 and place
    // 10 at 190. With y2 above y1 the step is negative and the list runs upwards.
    const int64_t step = (int64_t(y2) - y1) / 10;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        const float y = static_cast<float>(y1 + (place - 1) * step);
        // A place without a name still gets its score drawn below.
        if (HighScore_HasName(place)) g_HighScoreDrawing.draw(static_cast<float>(x1), y, HighScore_GetName(place));
        // Large enough for the longest 32-bit value, -2147483648, which takes 11 characters and
        // the terminator.
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_GetValue(place));
        // The width is subtracted so that left-aligned text ends at x2: with x2 at 300 and a width
        // of 42 it starts at 258. Another current alignment shifts it.
        g_HighScoreDrawing.draw(static_cast<float>(int64_t(x2) - g_HighScoreDrawing.width(score)), y, score);
    }
}
// The table is never shown as a window: these clear the input state as a closed one would.
INPUT_BUILTIN(F_HighscoreShow) {
    IO_Clear();
    (void)result;
    (void)args;
}
// Stores its arguments from index 1 on and reads nothing from argument 0. The settings stay in
// force for later calls, since they go into the shared g_HighScoreSettings.
INPUT_BUILTIN(F_HighscoreShowExt) {
    HighScoreSettings& s = g_HighScoreSettings;
    s.background = Argument_GetInt32(args, 1);
    s.border = Argument_GetBool(args, 2);
    s.newColour = Argument_GetInt32(args, 3);
    s.otherColour = Argument_GetInt32(args, 4);
    const char* font = Argument_GetString(args, 5);
    s.fontName = font != nullptr ? font : "";
    s.fontSize = Argument_GetInt32(args, 6);
    IO_Clear();
    (void)result;
}
INPUT_BUILTIN(F_HighscoreSetBackground) { g_HighScoreSettings.background = Argument_GetInt32(args, 0); (void)result; }
INPUT_BUILTIN(F_HighscoreSetBorder) { g_HighScoreSettings.border = Argument_GetBool(args, 0); (void)result; }
INPUT_BUILTIN(F_HighscoreSetColors) {
    // The background colour is set only here; highscore_show_ext changes just the other two.
    g_HighScoreSettings.backColour = Argument_GetInt32(args, 0);
    g_HighScoreSettings.newColour = Argument_GetInt32(args, 1);
    g_HighScoreSettings.otherColour = Argument_GetInt32(args, 2);
    (void)result;
}
INPUT_BUILTIN(F_HighscoreSetFont) {
    (void)result;
    // If the font name is not a string the call is ignored as a whole, so the size is not changed
    // either.
    if (!RValue_IsString(&args[0])) return;
    const char* name = Argument_GetString(args, 0);
    g_HighScoreSettings.fontName = name != nullptr ? name : "";
    g_HighScoreSettings.fontSize = Argument_GetInt32(args, 1);
}
INPUT_BUILTIN(F_HighscoreSetStrings) {
    (void)result;
    const char* texts[3];
    for (int32_t i = 0; i < 3; ++i) {
        texts[i] = Argument_GetString(args, i);
        // A null text becomes an empty one, so the settings below receive valid pointers.
        if (texts[i] == nullptr) texts[i] = "";
    }
    g_HighScoreSettings.caption = texts[0];
    g_HighScoreSettings.nobody = texts[1];
    g_HighScoreSettings.closeText = texts[2];
}

INPUT_BUILTIN(F_KeyboardGetNumlock) {
    SetFlag(result, Host_NumLockOn());
    (void)args;
}
INPUT_BUILTIN(F_KeyboardSetNumlock) {
    // Any number from 0.5 upwards means on, so 0.4 switches the lock off.
    const bool on = Raw(args, 0) >= 0.5;
    // The host is called only when the state differs, so asking for the present state has no
    // effect.
    if (on != Host_NumLockOn()) Host_SetNumLock(on);
    (void)result;
}
INPUT_BUILTIN(F_KeyboardKeyPress) {
    // The key code is rounded, not truncated: 65.6 posts key 66.
    Host_PostKey(RawRounded(args, 0), true);
    (void)result;
}
INPUT_BUILTIN(F_KeyboardKeyRelease) {
    Host_PostKey(RawRounded(args, 0), false);
    (void)result;
}
INPUT_BUILTIN(F_KeyboardSetMap) {
    IO_SetKeyMap(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
    (void)result;
}
INPUT_BUILTIN(F_KeyboardGetMap) { RValue_SetReal(result, IO_GetKeyMap(Argument_GetInt32(args, 0))); }
INPUT_BUILTIN(F_KeyboardUnsetMap) {
    IO_ResetKeyMap();
    (void)result;
    (void)args;
}
// The three step checks differ only in the table they hand to CheckKey: held here, then pressed
// and released.
INPUT_BUILTIN(F_KeyboardCheck) { SetFlag(result, CheckKey(Argument_GetInt32(args, 0), g_Input.current.down)); }
INPUT_BUILTIN(F_KeyboardCheckPressed) {
    SetFlag(result, CheckKey(Argument_GetInt32(args, 0), g_Input.current.pressed));
}
INPUT_BUILTIN(F_KeyboardCheckReleased) {
    SetFlag(result, CheckKey(Argument_GetInt32(args, 0), g_Input.current.released));
}
// Asks the host now instead of reading the step's tables, so the answer can differ from
// keyboard_check within one step. The codes 0 and 1 get no special treatment here.
INPUT_BUILTIN(F_KeyboardCheckDirect) { SetFlag(result, Host_KeyIsDown(RawTruncated(args, 0))); }

INPUT_BUILTIN(F_MouseCheckButton) { SetFlag(result, Input_CheckButton(Argument_GetInt32(args, 0), 0, IO_ButtonDown)); }
INPUT_BUILTIN(F_MouseCheckButtonPressed) {
    SetFlag(result, Input_CheckButton(Argument_GetInt32(args, 0), 0, IO_ButtonPressed));
}
INPUT_BUILTIN(F_MouseCheckButtonReleased) {
    // The button number is rounded here, so 1.6 asks about button 2.
    SetFlag(result, Input_CheckButton(RawRounded(args, 0), 0, IO_ButtonReleased));
}
INPUT_BUILTIN(F_MouseWheelUp) {
    SetFlag(result, IO_WheelUp(0));
    (void)args;
}
INPUT_BUILTIN(F_MouseWheelDown) {
    SetFlag(result, IO_WheelDown(0));
    (void)args;
}

INPUT_BUILTIN(F_JoystickExists) {
    HostJoyPos pos;
    // A joystick counts as present when its position can be read; the position itself is not used.
    SetFlag(result, Host_JoyGetPos(JoystickId(args), &pos));
}
INPUT_BUILTIN(F_JoystickName) {
    HostJoyCaps caps;
    if (Host_JoyGetCaps(JoystickId(args), &caps))
        RValue_SetString(result, caps.name);
    else
        RValue_SetStringFrom(result, nullptr);
}
INPUT_BUILTIN(F_JoystickAxes) {
    HostJoyCaps caps;
    // If the joystick can't be queried, the result keeps the value it had on entry.
    if (Host_JoyGetCaps(JoystickId(args), &caps)) RValue_SetReal(result, caps.axes);
}
INPUT_BUILTIN(F_JoystickButtons) {
    HostJoyCaps caps;
    if (Host_JoyGetCaps(JoystickId(args), &caps)) RValue_SetReal(result, caps.buttons);
}
INPUT_BUILTIN(F_JoystickHasPov) {
    HostJoyCaps caps;
    if (Host_JoyGetCaps(JoystickId(args), &caps)) SetFlag(result, caps.caps != 0);
}
INPUT_BUILTIN(F_JoystickCheckButton) {
    HostJoyPos pos;
    const int32_t button = RawRounded(args, 1);
    // Button 1 is bit 0, so button 3 with a mask of 4 gives (4 >> 2) & 1 = 1. The limits keep the
    // shift between 0 and 31; a negative shift or one as wide as the type would be undefined.
    if (Host_JoyGetPos(JoystickId(args), &pos) && button >= 1 && button <= 32)
        SetFlag(result, (pos.buttons >> (button - 1)) & 1);
}

// The position of one axis, -1 .. 1 (0 when the joystick cannot be read).
void AxisPosition(RValue* result, const RValue* args, uint32_t HostJoyPos::*axis) {
    HostJoyPos pos;
    // Scales around the midpoint 32767: a reading of 0 gives -1, 32767 gives 0 and 65534 gives 1.
    // The cast to double comes first, so the division keeps its fraction.
    if (Host_JoyGetPos(JoystickId(args), &pos)) RValue_SetReal(result, static_cast<double>(pos.*axis) / 32767.0 - 1.0);
}
INPUT_BUILTIN(F_JoystickXpos) { AxisPosition(result, args, &HostJoyPos::x); }
INPUT_BUILTIN(F_JoystickYpos) { AxisPosition(result, args, &HostJoyPos::y); }
INPUT_BUILTIN(F_JoystickZpos) { AxisPosition(result, args, &HostJoyPos::z); }
INPUT_BUILTIN(F_JoystickRpos) { AxisPosition(result, args, &HostJoyPos::r); }
INPUT_BUILTIN(F_JoystickUpos) { AxisPosition(result, args, &HostJoyPos::u); }
INPUT_BUILTIN(F_JoystickVpos) { AxisPosition(result, args, &HostJoyPos::v); }

INPUT_BUILTIN(F_JoystickPov) {
    HostJoyPos pos;
    // Set before the read, so that a failed read and an out-of-range direction both answer -1.
    RValue_SetReal(result, -1.0);
    if (!Host_JoyGetPos(JoystickId(args), &pos)) return;
    // The reading is in hundredths of a degree: 9000 becomes 90. A reading of 65535 becomes
    // 655.35, fails the test below and leaves -1.
    const double degrees = static_cast<double>(pos.pov) / 100.0;
    if (degrees <= 360.0) RValue_SetReal(result, degrees);
}

INPUT_BUILTIN(F_JoystickDirection) {
    HostJoyPos pos;
    // The centre code, 3 + 98, is also the answer for a joystick that can't be read.
    RValue_SetReal(result, 101.0);
    if (!Host_JoyGetPos(JoystickId(args), &pos)) return;
    // Splits the stick's range into a grid of three by three. The row adds 0, 3 or 6, with the
    // largest amount for small y, and the column adds 97 to 99, so the codes run from 97 to 105.
    // For example, y = 0 and x = 60000 give 6 + 99 = 105.
    const int32_t row = pos.y <= 19999 ? 6 : pos.y < 44001 ? 3 : 0;
    const int32_t column = pos.x < 20000 ? 97 : pos.x < 44001 ? 98 : 99;
    RValue_SetReal(result, row + column);
}

INPUT_BUILTIN(F_KeyboardClear) {
    // Queued messages are taken in before the key is cleared; in the other order a press still in
    // the queue would show up after the clear.
    ProcessMessages();
    IO_ClearKey(Argument_GetInt32(args, 0));
    (void)result;
}
INPUT_BUILTIN(F_MouseClear) {
    const int32_t button = Argument_GetInt32(args, 0);
    ProcessMessages();
    // -1 stands for all three buttons here, as it stands for any button in the checks. Other
    // numbers go to IO_MouseClear unchanged.
    if (button == -1) {
        for (int32_t b = 1; b <= 3; ++b) IO_MouseClear(b, 0);
    } else {
        IO_MouseClear(button, 0);
    }
    (void)result;
}
INPUT_BUILTIN(F_IoClear) {
    ProcessMessages();
    IO_Clear();
    (void)result;
    (void)args;
}
INPUT_BUILTIN(F_IoHandle) {
    ProcessMessages();
    (void)result;
    (void)args;
}
INPUT_BUILTIN(F_NoEffect) {
    (void)result;
    (void)args;
}
INPUT_BUILTIN(F_KeyboardWait) {
    // The old key is forgotten first, because WaitFor returns as soon as it sees a value other
    // than 0.
    IO_SetLastKey(0);
    WaitFor(&g_Input.pending.lastKey);
    (void)result;
    (void)args;
}
INPUT_BUILTIN(F_MouseWait) {
    // Both the device's last button and the pending one are reset; the wait watches the pending
    // one.
    g_Input.devices[0].lastButton = g_Input.pendingMouse.lastButton = 0;
    WaitFor(&g_Input.pendingMouse.lastButton);
    (void)result;
    (void)args;
}

// Several names may share one function, as get_integer_async and get_string_async do. The
// functions can't see the argument count, so the number in a row must cover the highest index that
// its function reads: draw_highscore reads arguments 0 to 3 and is listed with 4.
const BuiltinRegistration kFunctions[] = {
    {"splash_set_caption", F_NoEffect, 1},
    {"splash_set_fullscreen", F_NoEffect, 1},
    {"splash_set_border", F_NoEffect, 1},
    {"splash_set_size", F_NoEffect, 2},
    {"splash_set_adapt", F_NoEffect, 1},
    {"splash_set_top", F_NoEffect, 1},
    {"splash_set_color", F_NoEffect, 1},
    {"splash_set_main", F_NoEffect, 1},
    {"splash_set_scale", F_NoEffect, 1},
    {"splash_set_cursor", F_NoEffect, 1},
    {"splash_set_interrupt", F_NoEffect, 1},
    {"splash_set_stop_key", F_NoEffect, 1},
    {"splash_set_stop_mouse", F_NoEffect, 1},
    {"splash_show_video", F_ClearsInput, 2},
    {"splash_show_image", F_ClearsInput, 2},
    {"splash_show_text", F_ClearsInput, 2},
    {"show_image", F_ClearsInput, 3},
    {"show_video", F_ClearsInput, 3},
    {"show_text", F_ClearsInput, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_Legacy, 0},
    {"load_info", F_Legacy, 1},
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"show_message_ext", F_Legacy, 4},
    {"message_background", F_Legacy, 1},
    {"message_button", F_Legacy, 1},
    {"message_alpha", F_Legacy, 1},
    {"message_text_font", F_Legacy, 4},
    {"message_button_font", F_Legacy, 4},
    {"message_input_font", F_Legacy, 4},
    {"message_mouse_color", F_Legacy, 1},
    {"message_input_color", F_Legacy, 1},
    {"message_position", F_Legacy, 2},
    {"message_size", F_Legacy, 2},
    {"message_caption", F_Legacy, 2},
    {"show_menu", F_Legacy, 2},
    {"show_menu_pos", F_Legacy, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_Legacy, 1},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"get_directory", F_Legacy, 1},
    {"get_directory_alt", F_Legacy, 2},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickXpos, 1},
    {"joystick_ypos", F_JoystickYpos, 1},
    {"joystick_zpos", F_JoystickZpos, 1},
    {"joystick_rpos", F_JoystickRpos, 1},
    {"joystick_upos", F_JoystickUpos, 1},
    {"joystick_vpos", F_JoystickVpos, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"device_mouse_dbclick_enable", F_NoEffect, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
    {"browser_input_capture", F_NoEffect, 1},
};
// Counts names, not functions, so an alias counts as well. Adding or dropping a row without
// changing the number stops the build.
static_assert(std::size(kFunctions) == 103, "103 interaction built-ins");

}  // namespace

// The query decides which state is tested, so one function serves the held, pressed and released
// checks. With only button 2 down, 2 and -1 give true, while 0, 1 and 4 give false.
bool Input_CheckButton(int32_t button, int32_t device, bool (*query)(int32_t button, int32_t device)) {
    if (button == 0 || button == -1) {
        const bool any = query(1, device) || query(2, device) || query(3, device);
        return button == -1 ? any : !any;
    }
    // The range test comes first, so the query is called only with buttons 1 to 3.
    return button >= 1 && button <= 3 && query(button, device);
}

void InitInteractionFunctions() {
    // Gives dialogs a title until the game sets a caption of its own. The caption string is a
    // global of this file, so this function should not be called from another file's static
    // initialiser, where the string may not be constructed yet.
    Dialog_SetCaption("Made with Korvane: Tarnis");
    Function_AddPlaceholder(F_NotAvailable);
    Function_AddFamily(kFunctions, std::size(kFunctions));
}

HighScoreDrawing g_HighScoreDrawing;

namespace {
std::string s_dialogCaption;
}

// Copies the text, so the caller's buffer need not outlive the call. Null becomes an empty title,
// since assigning a null pointer to a std::string is undefined.
void Dialog_SetCaption(const char* caption) { s_dialogCaption = caption != nullptr ? caption : ""; }
// The pointer belongs to the stored string and may become invalid at the next Dialog_SetCaption; a
// caller that keeps the title longer must copy it.
const char* Dialog_GetCaption() { return s_dialogCaption.c_str(); }
