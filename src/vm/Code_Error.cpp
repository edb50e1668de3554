// The run-time error report, the error dialog and the fatal endings.
#include "vm/Code_Error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Context.h"
#include "host/Host_Clipboard.h"
#include "host/Host_MessageBox.h"

// Turns an error message into a full report, shows and records it, and ends the game or the
// process when it is fatal. Code_Error assembles the text in two consoles and hands it to
// Error_Show, which feeds the dialog, the user console and g_ErrorState. VM_Error and Error_Fatal
// come in through ReportFatal, which leaves the process after the report unless the hooks say the
// game returns to a caller. Once a fatal report has set Error_FatalEnded, later ones are dropped
// until Error_Reset or Error_ResetAll clears it.
ErrorState g_ErrorState;

ErrorHostHooks g_ErrorHost = {};
ErrorPositionSource g_ErrorPositionSource = VM_ErrorPosition;
ErrorStopContext g_ErrorStopContext = VM_StopContext;
ErrorDialogBox g_ErrorDialogBox = nullptr;

void Error_ExitProcess(int code) {
    // std::_Exit does not flush the stdio buffers, so output still waiting would be lost without
    // these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // No static destructors: the interpreter may be in the middle of an instruction.
    std::_Exit(code);
}

namespace {

// Shared with the dialog while Error_ShowDialog runs; text is null again once that call is over.
ErrorDialogData s_dialogData = {nullptr, 0};

constexpr int32_t kHeaderSize = 32768;
constexpr int32_t kAppendScratch = 16384;
constexpr int32_t kMessageSize = 1024;
// A call stack deeper than twice this shows its innermost and outermost frames this many each,
// with the number left out between them, so a report of runaway recursion stays short.
constexpr int32_t kFramesShownAtEachEnd = 20;

// 92 copies of c, the newline and the terminator fill the 94 bytes exactly.
void AppendRule(TErrStreamConsole& out, char c) {
    char line[94];
    std::memset(line, c, 92);
    line[92] = '\n';
    line[93] = '\0';
    out.Append(line);
}

// Action number written by the digits that end a unit name such as ztl_Object_obj_enemy_Step_2.
bool ActionFromUnitName(const char* unit, int32_t* action) {
    // A unit of another kind leaves *action as it was, so the caller's earlier number stands.
    if (std::strncmp(unit, "ztl_Object", 10) != 0) return false;
    size_t n = std::strlen(unit);
    // Scans back from the end over the digits: "..._Step_2" gives 2, and a name with no digits at
    // its end gives 0.
    size_t start = n;
    while (start > 0 && unit[start - 1] >= '0' && unit[start - 1] <= '9') --start;
    int64_t value = 0;
    // The bound lets in at most nine significant digits (99999999 * 10 + 9 = 999999999), so the
    // value fits an int32_t; further digits are ignored.
    for (size_t i = start; i < n && value < 100000000; ++i) value = value * 10 + (unit[i] - '0');
    *action = static_cast<int32_t>(value);
    return true;
}

const char* OrUnknown(const char* text) { return text != nullptr ? text : "<undefined>"; }

// Prefers the unit named by a line marker and falls back to the code entry's name.
const char* UnitOrCode(const ErrorCodePosition& p) {
    if (p.unitName[0] != '\0') return p.unitName;
    return p.codeName != nullptr ? p.codeName : "<unknown>";
}

// Gives a position source a valid empty record, so fields it leaves alone read as "none" instead
// of stack garbage.
void ClearPosition(ErrorCodePosition* p) {
    p->codeName = nullptr;
    p->hasLines = false;
    p->line = 0;
    p->unitName[0] = '\0';
    p->lineText[0] = '\0';
    p->callDepth = 0;
    p->hasCaller = false;
}

}  // namespace

void (*g_ErrorExitProcess)(int code) = Error_ExitProcess;

// ---------------------------------------------------------------------------------------------
// TErrStreamConsole

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400), m_length(0) {
    m_pText = static_cast<char*>(MEM_ALLOC(m_capacity));
    m_pText[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_pText); }

void TErrStreamConsole::Append(const char* text) {
    if (text == nullptr) return;
    int32_t n = static_cast<int32_t>(std::strlen(text));
    // The sum is taken in 64 bits so that it cannot wrap. Growing by n + 1024 makes room for this
    // text and leaves slack for the next ones.
    if (int64_t(m_length) + n + 2 >= m_capacity) {
        int32_t cap = m_capacity + n + 1024;
        m_pText = static_cast<char*>(MEM_REALLOC(m_pText, cap));
        m_capacity = cap;
    }
    // Copies the terminator too, so Text() is a complete C string after every append.
    std::memcpy(m_pText + m_length, text, size_t(n) + 1);
    m_length += n;
}

void TErrStreamConsole::Output(const char* format, ...) {
    if (format == nullptr) return;
    char scratch[kAppendScratch];
    va_list args;
    va_start(args, format);
    // Formatted text is cut at 16383 characters; longer text has to go through Append, which has
    // no such limit.
    std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    Append(scratch);
}

// ---------------------------------------------------------------------------------------------
// The report

void Code_Error(const char* message, bool fatal) {
    if (message == nullptr) message = "";
    int32_t type = 0, number = 0, object = -1, action = 0;
    if (g_ErrorHost.eventInfo != nullptr) g_ErrorHost.eventInfo(&type, &number, &object, &action);
    // The hook counts actions from 0 and the report from 1. Digits found in a unit name replace
    // this number as they are, without the added 1.
    int32_t actionNumber = action + 1;

    ErrorCodePosition here;
    ClearPosition(&here);
    bool hasContext = g_ErrorPositionSource != nullptr && g_ErrorPositionSource(0, &here);
    if (hasContext && here.hasLines) ActionFromUnitName(here.unitName, &actionNumber);

    // The stack text is built before the header although it is printed last, because walking the
    // frames can still change actionNumber, which the header shows.
    TErrStreamConsole stack;
    if (hasContext && here.callDepth > 0) {
        AppendRule(stack, '-');
        stack.Output("stack frame is\n%s (line %d)\n", UnitOrCode(here), here.hasLines ? here.line : 0);
        const int32_t depth = here.callDepth;
        const bool cut = depth > 2 * kFramesShownAtEachEnd;
        for (int32_t k = 1; k <= depth; ++k) {
            // With a depth of 100, frames 1 to 20 are printed, then "60 frames left out", and k
            // jumps to 81 so that 81 to 100 follow. A depth of 40 is shown whole.
            if (cut && k == kFramesShownAtEachEnd + 1) {
                stack.Output("... %d frames left out ...\n", depth - 2 * kFramesShownAtEachEnd);
                k = depth - kFramesShownAtEachEnd + 1;
            }
            ErrorCodePosition frame;
            ClearPosition(&frame);
            if (!g_ErrorPositionSource(k, &frame) || !frame.hasCaller) break;
            if (frame.hasLines) {
                stack.Output("called from - %s (line %d) - %s\n", UnitOrCode(frame), frame.line, frame.lineText);
                // Each object unit met overwrites the number, so the outermost one shown wins. For
                // an error inside a script this yields the action of the event that called it.
                ActionFromUnitName(frame.unitName, &actionNumber);
            } else {
                stack.Output("%s\n", frame.codeName != nullptr ? frame.codeName : "<unknown>");
            }
        }
    }

    auto* header = static_cast<char*>(MEM_ALLOC(kHeaderSize));
    const char* prefix = fatal ? "FATAL " : "";
    const char* shader = nullptr;
    bool fragment = false;
    // If the hook is absent or answers false, an event type of -1 falls through to the general
    // form at the end.
    if (type == -1 && g_ErrorHost.shaderError != nullptr && g_ErrorHost.shaderError(&shader, &fragment)) {
        std::snprintf(header, kHeaderSize, "%s%s\n\n\n%s\n",
                      fragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      shader != nullptr ? shader : "", message);
    } else if (type == 100000) {
        const char* timeline = g_ErrorHost.timeLineName ? g_ErrorHost.timeLineName(object) : nullptr;
        std::snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      prefix, actionNumber, number, OrUnknown(timeline), message);
    } else {
        const char* event = g_ErrorHost.eventDescription ? g_ErrorHost.eventDescription(type, number) : nullptr;
        const char* objectName = g_ErrorHost.objectName ? g_ErrorHost.objectName(object) : nullptr;
        std::snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                      actionNumber, OrUnknown(event), OrUnknown(objectName), message);
    }

    TErrStreamConsole report;
    AppendRule(report, '#');
    // Appended verbatim: the message may contain percent signs, and the header may be longer than
    // Output's scratch buffer.
    report.Append(header);
    report.Append("\n");
    if (hasContext) {
        if (here.hasLines)
            report.Output(" at %s (line %d) - %s\n", UnitOrCode(here), here.line, here.lineText);
        else
            report.Output("at %s\n", here.codeName != nullptr ? here.codeName : "<unknown>");
    }
    AppendRule(report, '#');
    report.Append(stack.Text());
    MEM_FREE(header);

    if (!Error_FatalEnded) Error_Show(report.Text(), fatal);
}

void Error_Show(const char* text, bool fatal) {
    if (Error_FatalEnded) return;
    if (text == nullptr) text = "";
    if (Error_AllFatal) fatal = true;
    if (!g_bHeadless) {
        Console_LeaveFullscreen();
        if (Error_DialogsEnabled) {
            if (fatal) {
                // The answer is not needed here, since the report is fatal whichever button is
                // pressed.
                Error_ShowDialog(text, false);
            } else if (Error_ShowDialog(text, true)) {
                fatal = true;  // Abort
            }
        }
    }
    if (g_ErrorHost.clearInput != nullptr) g_ErrorHost.clearInput();

    // The new record is made before the old one is released, so text may point into the old one.
    RefString* last = RefString_Create(text);
    RefString_ReleasePtr(g_ErrorState.lastText);
    g_ErrorState.lastText = last;

    if (!Error_Suppressed) {
        g_pUserConsole->Output("ERROR!!! :: %s\n", text);
        // A fatal report also goes to stderr, in a window as under -headless, so that whoever
        // started the run sees why it failed; headless consoles print nothing, so there any
        // report of a run whose output goes to no file goes there too.
        if (fatal || (g_bHeadless && g_OutputFileName.empty())) {
            std::fprintf(stderr, "ERROR!!! :: %s\n", text);
            std::fflush(stderr);
        }
    }
    // A suppressed error still sets occurred, but not reported.
    g_ErrorState.occurred = true;
    if (!Error_Suppressed) g_ErrorState.reported = true;

    if (fatal) {
        // Set before the hook runs, so an error raised while the game is ending is dropped instead
        // of starting another report.
        Error_FatalEnded = true;
        if (g_ErrorHost.endGame != nullptr)
            g_ErrorHost.endGame();
        else
            g_bRunning = false;
    }
}

char* Error_FormatDialogText(const char* text) {
    if (text == nullptr) text = "";
    size_t len = std::strlen(text);
    // Doubling covers a text made of line breaks alone, each one byte in and two out. Tabs grow
    // sevenfold, so a text with many of them can reach the limit and be cut by put.
    size_t cap = 2 * len + 256;
    auto* out = static_cast<char*>(MEM_ALLOC(cap));
    size_t used = 0;
    auto put = [&](const char* s, size_t n) {
        // Keeps used at or below cap - 1, which reserves the last byte for the terminator and
        // keeps the subtraction from wrapping.
        if (used + n > cap - 1) n = cap - 1 - used;
        std::memcpy(out + used, s, n);
        used += n;
    };
    put("\r\n", 2);
    put("___________________________________________", 43);
    put("\r\n", 2);
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            put("\r\n", 2);
            // Two adjacent break characters count as one break, so the "\n\n\n" before the message
            // in a report comes out as two.
            if (i + 1 < len && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
        } else if (c == '\t') {
            put("       ", 7);
        } else {
            put(&c, 1);
        }
    }
    out[used] = '\0';
    return out;
}

bool Error_ShowDialog(const char* text, bool canIgnore) {
    Console_LeaveFullscreen();
    char* formatted = Error_FormatDialogText(text);
    s_dialogData.text = formatted;
    s_dialogData.canIgnore = canIgnore ? 1 : 0;
    bool abort = false;
    // With a debugger connected no box is run and the result stays false, so Abort cannot be
    // chosen this way.
    if (g_ErrorHost.debuggerConnected != nullptr && g_ErrorHost.debuggerConnected()) {
        if (g_ErrorHost.debuggerShowError != nullptr) g_ErrorHost.debuggerShowError(formatted);
    } else {
        abort = ErrorDialog_Run(&s_dialogData) == 1;
    }
    s_dialogData.text = nullptr;
    // Freed through the local pointer, because Clear may have set s_dialogData.text to null while
    // the dialog ran.
    MEM_FREE(formatted);
    return abort;
}

int ErrorDialog_Run(ErrorDialogData* data) {
    // Never shown headless or without a display: the answer is Ignore.
    if (g_bHeadless) return 0;
    // A box installed by the caller skips both the display check and the settling delay.
    ErrorDialogBox box = g_ErrorDialogBox;
    if (box == nullptr) {
        if (!Host_HasDisplay()) return 0;
        box = Host_ShowMessageBoxButtons;
        // Let the window settle before the modal box takes over.
        for (int i = 0; i < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ProcessMessages();
        }
    }
    enum { kAbort = 3, kIgnore = 4, kCopy = 1063, kClear = 1064 };
    // Copy and Clear bring the box up again; any other answer ends the loop.
    for (;;) {
        Host_MessageBoxButton buttons[4];
        int n = 0;
        buttons[n++] = {kAbort, "Abort"};
        if (data->canIgnore) buttons[n++] = {kIgnore, "Ignore"};
        buttons[n++] = {kCopy, "Copy"};
        buttons[n++] = {kClear, "Clear"};
        int pressed = box("Code Error", data->text != nullptr ? data->text : " ", buttons, n, true);
        switch (pressed) {
        case kAbort:
            return 1;
        case kCopy:
            if (data->text != nullptr) Host_SetClipboardText(data->text);
            break;
        case kClear:
            data->text = nullptr;
            break;
        default:
            // Ignore, or the box was closed or could not be shown.
            return 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fatal entries

namespace {
// Reports a fatal message; a game started by a switch returns to its caller, anything else
// ends the process with exitCode.
void ReportFatal(const char* format, va_list args, int exitCode) {
    // The formatted message is cut at 1023 characters; a null format leaves it empty.
    char message[kMessageSize] = "";
    if (format != nullptr) std::vsnprintf(message, sizeof message, format, args);
    Code_Error(message, true);
    // Code_Error returns even after a fatal report, so leaving is decided here. On this path
    // control goes back to whoever called VM_Error or Error_Fatal.
    if (g_ErrorHost.returnsToCallingGame != nullptr && g_ErrorHost.returnsToCallingGame()) {
        if (g_ErrorHost.requestGameEnd != nullptr) g_ErrorHost.requestGameEnd();
        return;
    }
    g_ErrorExitProcess(exitCode);
}
}  // namespace

void VM_Error(VMContext* context, const char* format, ...) {
    // Under suppression nothing is formatted, shown or recorded: the context is stopped and the
    // caller learns of the failure from Error_CodeFailed.
    if (Error_Suppressed) {
        if (context != nullptr && g_ErrorStopContext != nullptr) g_ErrorStopContext(context);
        Error_CodeFailed = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(format, args, -1);
    va_end(args);
}

void Error_Fatal(const char* format, ...) {
    // There is no context to stop here, so the flag is the sole trace and the calling code carries
    // on.
    if (Error_Suppressed) {
        Error_CodeFailed = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(format, args, 1);
    va_end(args);
}

void Function_GetInfo(int32_t id, const char** name, BuiltinRoutine* fn, int32_t* argc, int32_t* flag) {
    // For a valid id all four output pointers must be non-null. *name points into the table
    // itself, so it may dangle after Function_Add grows the table or Function_Free releases it.
    if (id < 0 || id >= g_BuiltinFunctions.count) return;
    const BuiltinFunction& r = g_BuiltinFunctions.records[id];
    *name = r.name;
    *fn = r.fn;
    *argc = r.argc;
    *flag = r.flag;
}

void Error_ResetAll() {
    // Both references must be given up before the assignment below overwrites the pointers, or the
    // strings would leak.
    RefString_ReleasePtr(g_ErrorState.lastText);
    RefString_ReleasePtr(g_ErrorState.pendingText);
    g_ErrorState = ErrorState{};
}

void Error_Reset() {
    // The copy also holds the two string pointers, which Error_ResetAll releases; only its three
    // settings may be used afterwards.
    const ErrorState kept = g_ErrorState;
    Error_ResetAll();
    g_ErrorState.dialogsEnabled = kept.dialogsEnabled;
    g_ErrorState.allFatal = kept.allFatal;
    g_ErrorState.suppressed = kept.suppressed;
}
