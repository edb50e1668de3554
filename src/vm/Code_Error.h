// The run-time error report: every error of the runner ends here. Code_Error builds the full
// report (event, object, action, message, source position, script call stack); Error_Show
// shows it in the error dialog (or hands it to the remote debugger), prints "ERROR!!! :: "
// and the text on the user console, records it for error_occurred and error_last, and for a
// fatal error ends the game. VM_Error and Error_Fatal are the printf-style fatal entries.
//
// Under -headless, or without a display, no dialog is ever shown.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/Console.h"
#include "host/Host_MessageBox.h"
#include "vm/Code_Function.h"

struct VMContext;

// A console that collects text instead of printing it (the report is assembled in two).
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Appends text verbatim (not used as a format).
    void Append(const char* text);
    const char* Text() const { return m_pText; }
    int32_t Length() const { return m_length; }

private:
    char* m_pText;
    int32_t m_capacity;
    int32_t m_length;
};

// The record read by the error dialog.
struct ErrorDialogData {
    char* text;       // formatted dialog text (not owned), null after Clear
    uint8_t canIgnore;
};

// State of the error path: one record. Error_Reset (a run starts) clears what was reported and
// keeps the three settings the options and a watch evaluation own; Error_ResetAll clears
// everything.
struct ErrorState {
    bool dialogsEnabled = true;        // on by default, -noerrors clears it
    bool allFatal = false;             // every error is fatal (game option)
    bool suppressed = false;           // watch evaluation: errors stop the code silently
    bool codeFailed = false;           // set by a suppressed VM_Error / Error_Fatal
    bool fatalEnded = false;           // a fatal error has ended the game; later reports dropped
    bool occurred = false;             // behind the built-in variable error_occurred
    bool reported = false;             // a report was shown this run; no script can clear it
    RefString* lastText = nullptr;     // behind error_last (one reference held), null when none
    RefString* pendingText = nullptr;  // "In script %s:\n%s" of a failed script call, or null
};
extern ErrorState g_ErrorState;

// The names the design gives the flags of the error path.
inline constexpr bool& Error_DialogsEnabled = g_ErrorState.dialogsEnabled;
inline constexpr bool& Error_AllFatal = g_ErrorState.allFatal;
inline constexpr bool& Error_Suppressed = g_ErrorState.suppressed;
inline constexpr bool& Error_CodeFailed = g_ErrorState.codeFailed;
inline constexpr bool& Error_FatalEnded = g_ErrorState.fatalEnded;
inline constexpr RefString*& Error_PendingText = g_ErrorState.pendingText;

// What the report needs of the floors above (the runner core, the shaders). Each hook may be
// null (the defaults stand in); the program's wiring fills them once at start-up.
struct ErrorHostHooks {
    // Current event type, number, object index and 0-based action.
    void (*eventInfo)(int32_t* type, int32_t* number, int32_t* object, int32_t* action);
    // True while a shader's compile error is being reported (the shader code sets event type
    // -1 with it), with the shader's name and whether its fragment stage failed. Only then does
    // the report take the shader form: other code may run while the event type is -1 (room
    // and instance creation code outside any event).
    bool (*shaderError)(const char** name, bool* fragment);
    const char* (*eventDescription)(int32_t type, int32_t number);
    const char* (*objectName)(int32_t object);
    const char* (*timeLineName)(int32_t object);
    void (*clearInput)();
    // Ends the game after a fatal report (pending room change -400, quit message). Default:
    // clears g_bRunning.
    void (*endGame)();
    // True when this game was started by a game switch that returns to the calling game; then
    // a fatal VM_Error / Error_Fatal ends the game through requestGameEnd instead of the process.
    bool (*returnsToCallingGame)();
    void (*requestGameEnd)();
    // Remote debugger: connected, and the paused loop showing a pending error text.
    bool (*debuggerConnected)();
    void (*debuggerShowError)(const char* text);
};
extern ErrorHostHooks g_ErrorHost;

// One position of running code, as the interpreter describes it for a report.
struct ErrorCodePosition {
    const char* codeName;    // the entry's name (may be null)
    bool hasLines;           // the entry has a line table
    int32_t line;            // source line; -1 when no line entry precedes the position
    char unitName[256];      // from a line marker in the source, empty when none
    char lineText[1024];     // the source line's text, "<unknown source line>" without an entry
    int32_t callDepth;       // frame 0 only: script call frames open on the context's stack
    bool hasCaller;          // frames 1..: false for the base frame, which ends the walk
};
// The interpreter's positions (VM_ErrorPosition): frame 0 describes the current context (false:
// none is current), frame k >= 1 the k-th call frame, innermost first (false: no such frame). The
// report asks for frame 0 first and then for frames in increasing order, which the source serves
// in one walk. A test seam: tests put their own positions in its place and put it back after.
typedef bool (*ErrorPositionSource)(int32_t frame, ErrorCodePosition* out);
extern ErrorPositionSource g_ErrorPositionSource;
bool VM_ErrorPosition(int32_t frame, ErrorCodePosition* out);
// Stops a context so its run loop leaves at once (pc := codeSize, callDepth := 0): the
// interpreter's VM_StopContext, a test seam as above.
typedef void (*ErrorStopContext)(VMContext* context);
extern ErrorStopContext g_ErrorStopContext;

// The box that shows the error dialog; null (the default) uses the host's message box, which
// is never shown without a display. Answers the id of the button pressed, -1 when none.
typedef int (*ErrorDialogBox)(const char* caption, const char* text, const Host_MessageBoxButton* buttons,
                              int count, bool isError);
extern ErrorDialogBox g_ErrorDialogBox;

// Exit of the process after a fatal VM_Error (-1) or Error_Fatal (1). Replaceable for tests of
// the caller; the default, Error_ExitProcess, flushes the consoles and exits (the program's
// wiring puts the runner's in front of it, which deletes the temporary folder first).
extern void (*g_ErrorExitProcess)(int code);
void Error_ExitProcess(int code);

void Code_Error(const char* message, bool fatal);
void Error_Show(const char* text, bool fatal);
// Formats and shows the dialog (or gives the text to the debugger); true when Abort was chosen.
bool Error_ShowDialog(const char* text, bool canIgnore);
// The dialog text: "\r\n", 43 underscores, "\r\n", then the text with each line break (CR LF,
// LF CR, LF LF, CR or LF) as CR LF and each tab as seven blanks. New tracked text.
char* Error_FormatDialogText(const char* text);
// Runs the dialog: 1 Abort, 0 Ignore.
int ErrorDialog_Run(ErrorDialogData* data);

void VM_Error(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For 0 <= id < count of built-ins: the record's address (its name first), its function, its
// argument count and flag. Other ids leave the outputs untouched.
void Function_GetInfo(int32_t id, const char** name, BuiltinRoutine* fn, int32_t* argc, int32_t* flag);

// Clears the state a game switch resets (Error_FatalEnded) and the records of the last report;
// keeps the settings Error_DialogsEnabled, Error_AllFatal and Error_Suppressed.
void Error_Reset();
// The whole error state back to its defaults.
void Error_ResetAll();
