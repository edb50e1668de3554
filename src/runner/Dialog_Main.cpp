// The dialogs: who answers them, the asynchronous requests and their queue, the modal loop and
// the keys of the dialog on screen. The file dialogs' folder and path rules are in
// Dialog_File.cpp.
#include "runner/Dialog_Main.h"

#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "host/Host_MessageBox.h"
#include "runner/Async_Request.h"
#include "runner/Dialog_File.h"
#include "runner/Runner_Globals.h"
#include "runner/Window_Main.h"
#include "vm/RValue.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

DialogHooks g_DialogHooks = {};

namespace {

constexpr int32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkUp = 0x26, kVkDown = 0x28;

// Overwrites a text's bytes before it goes, so that no freed block keeps a password.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
    s.shrink_to_fit();
}

// ---- The answers file ----

struct AnswerState {
    bool loaded = false;
    std::vector<std::string> lines;
    size_t next = 0;
};
AnswerState s_answers;

void LoadAnswers() {
    if (s_answers.loaded) return;
    s_answers.loaded = true;
    const std::string& file = g_RunnerOptions.dialogAnswersFile;
    if (file.empty()) return;
    int64_t size = 0;
    char* data = static_cast<char*>(LoadSave_ReadFile(file.c_str(), &size));
    if (data == nullptr) {
        g_pRunnerLog->Output("Dialog answers file '%s' cannot be read: nobody answers\n", file.c_str());
        return;
    }
    std::string line;
    for (int64_t i = 0; i <= size; ++i) {
        const char c = i < size ? data[i] : '\n';
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (i < size || !line.empty()) s_answers.lines.push_back(line);
        line.clear();
    }
    MEM_FREE(data);
}

// Where a dialog's answer comes from.
enum class Source { Line, Nobody, Person };

// Takes the next answer line when an answers file was given (a line that is none of the known
// forms is logged and counts as none); otherwise a person may answer unless the run is headless.
Source TakeAnswer(DialogAnswer* answer) {
    LoadAnswers();
    if (!g_RunnerOptions.dialogAnswersFile.empty()) {
        if (s_answers.next >= s_answers.lines.size()) return Source::Nobody;
        const std::string& line = s_answers.lines[s_answers.next++];
        if (Dialog_ParseAnswer(line, answer)) return Source::Line;
        g_pRunnerLog->Output("Dialog answer line %zu not understood: \"%s\"\n", s_answers.next,
                             Dialog_ValidText(line.c_str()).c_str());
        return Source::Nobody;
    }
    return g_bHeadless ? Source::Nobody : Source::Person;
}

// ---- The runner-log line of every answer ----

const char* KindName(int32_t kind) {
    switch (kind) {
        case DIALOG_INPUT: return "input";
        case DIALOG_QUESTION: return "question";
        case DIALOG_MESSAGE: return "message";
        case DIALOG_LOGIN: return "login";
        case DIALOG_OPEN_FILE: return "open file";
        case DIALOG_SAVE_FILE: return "save file";
        default: return "dialog";
    }
}

// A text quoted on one line: line breaks as \n, quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : Dialog_ValidText(text.c_str())) {
        if (c == '\r' || c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void LogAnswer(int32_t kind, const std::string& caption, const std::string& text, const std::string& answer) {
    g_pRunnerLog->Output("Dialog %s %s %s: %s\n", KindName(kind), Quoted(caption).c_str(), Quoted(text).c_str(),
                         answer.c_str());
}

// The answer of a finished screen, as logged.
std::string AnswerText(const DialogScreen& s) {
    if (s.outcome != 1) return s.kind == DIALOG_QUESTION ? "no" : "cancel";
    switch (s.kind) {
        case DIALOG_QUESTION: return "yes";
        case DIALOG_MESSAGE: return "ok";
        case DIALOG_INPUT: return "text " + Quoted(s.fields[0]);
        case DIALOG_LOGIN: return "login " + Quoted(s.fields[0]);
        default: return "file " + Quoted(s.fields[0]);
    }
}

// Valid text cut after kDialogFieldLimit UTF-16 units, however many bytes they take.
std::string CutToField(const std::string& text) {
    size_t end = 0;
    int32_t units = 0;
    while (end < text.size()) {
        const int n = CodePoint_SequenceLength(static_cast<uint8_t>(text[end]));
        units += n == 4 ? 2 : 1;
        if (units > kDialogFieldLimit) break;
        end += static_cast<size_t>(n);
    }
    return text.substr(0, std::min(end, text.size()));
}

// Applies an answer line (or nobody's answer, line null) to a screen: its outcome and fields.
// Answers that do not fit the kind count as none.
void ApplyAnswer(DialogScreen& s, const DialogAnswer* a) {
    using K = DialogAnswer::Kind;
    const bool positive = a != nullptr && (a->kind == K::Ok || a->kind == K::Yes);
    if (a != nullptr && !positive && a->kind != K::Cancel && a->kind != K::No) {
        const bool fits = (a->kind == K::Text && s.kind == DIALOG_INPUT) ||
                          (a->kind == K::Login && s.kind == DIALOG_LOGIN) ||
                          (a->kind == K::File && (s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE));
        if (!fits) {
            g_pRunnerLog->Output("Dialog answer does not fit a %s dialog: nobody answers it\n", KindName(s.kind));
            a = nullptr;
        }
    }
    if (a == nullptr) {
        // Nobody: OK for a message, else Cancel (No); a file dialog never gives a path.
        s.outcome = s.kind == DIALOG_MESSAGE ? 1 : 2;
        return;
    }
    if (s.kind == DIALOG_MESSAGE) {
        s.outcome = 1;
        return;
    }
    if (a->kind == K::Cancel || a->kind == K::No) {
        s.outcome = 2;
        return;
    }
    s.outcome = 1;
    // An answer line holds what could be typed: each text within the edit box's limit.
    if (a->kind == K::Text) s.fields[0] = CutToField(a->text);
    if (a->kind == K::Login) {
        s.fields[0] = CutToField(a->text);
        Wipe(s.fields[1]);
        s.fields[1] = CutToField(a->password);
    }
    if (s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE) {
        // The path goes through the checks a person's choice does; one that fails cancels.
        if (DialogFile_Accept(s, a->kind == K::File ? a->text : s.fields[0], false) != DialogFileChoice::Accepted)
            s.outcome = 2;
    }
}

// ---- Typing into a screen ----

int32_t Utf16Units(const std::string& text) {
    int32_t units = 0;
    const char* p = text.c_str();
    while (*p != 0) {
        const int n = CodePoint_SequenceLength(static_cast<uint8_t>(*p));
        units += n == 4 ? 2 : 1;
        for (int i = 0; i < n && *p != 0; ++i) ++p;
    }
    return units;
}

void EraseLastCharacter(std::string& text) {
    if (text.empty()) return;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

std::string* FocusedField(DialogScreen& s) {
    switch (s.kind) {
        case DIALOG_INPUT: return &s.fields[0];
        case DIALOG_LOGIN: return &s.fields[s.focus == 1 ? 1 : 0];
        case DIALOG_OPEN_FILE:
        case DIALOG_SAVE_FILE: return &s.fields[0];
        default: return nullptr;
    }
}

uint16_t s_highSurrogate = 0;

void TypeCodePoint(DialogScreen& s, uint32_t cp) {
    std::string* field = FocusedField(s);
    if (field == nullptr) return;
    if (Utf16Units(*field) + (cp >= 0x10000 ? 2 : 1) > kDialogFieldLimit) return;
    char bytes[4];
    field->append(bytes, static_cast<size_t>(CodePoint_Encode(bytes, cp)));
}

// Enter on a screen: OK, or for a file dialog the path's checks (a folder is entered instead).
void Confirm(DialogScreen& s) {
    if (s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE) {
        const DialogFileChoice choice = DialogFile_Accept(s, s.fields[0], true);
        if (choice != DialogFileChoice::Stay) s.outcome = choice == DialogFileChoice::Accepted ? 1 : 2;
        return;
    }
    s.outcome = 1;
}

bool KeyOn(DialogScreen& s, int32_t vk) {
    switch (vk) {
        case kVkReturn: Confirm(s); return true;
        case kVkEscape: s.outcome = 2; return true;
        case kVkBack:
            if (std::string* field = FocusedField(s)) EraseLastCharacter(*field);
            return true;
        case kVkTab:
            if (s.kind == DIALOG_LOGIN || s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE)
                s.focus = 1 - s.focus;
            return true;
        case kVkUp:
        case kVkDown:
            if (s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE)
                DialogFile_MoveSelection(s, vk == kVkUp ? -1 : 1);
            return true;
        default: return true;
    }
}

void ClickOn(DialogScreen& s, int32_t x, int32_t y) {
    const int32_t hit = g_DialogHooks.hitTest != nullptr ? g_DialogHooks.hitTest(s, x, y) : -1;
    if (hit == kDialogHitButton) {
        Confirm(s);
    } else if (hit == kDialogHitButton + 1) {
        s.outcome = 2;
    } else if (hit >= kDialogHitField && hit < kDialogHitField + 2) {
        if (s.kind == DIALOG_LOGIN) s.focus = hit - kDialogHitField;
        if (s.kind == DIALOG_OPEN_FILE || s.kind == DIALOG_SAVE_FILE) s.focus = 0;
    } else if (hit >= kDialogHitEntry) {
        const int32_t entry = hit - kDialogHitEntry;
        if (entry == s.selected) {
            Confirm(s);
        } else {
            DialogFile_MoveSelection(s, entry - s.selected);
        }
    }
}

// ---- Asynchronous requests ----

class DIALOG_REQ_CONTEXT;
// The dialog queue: newest at the head, the oldest (on screen) at the tail.
DIALOG_REQ_CONTEXT* s_queue = nullptr;
// The modal dialog up, if any.
DialogScreen* s_modal = nullptr;

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT* nextDialog = nullptr;
    DialogScreen screen;
    bool opened = false;
    // Set when the dialog's answer came from the answers file or from nobody: applied in the
    // asynchronous phase.
    bool answerPending = false;
    bool logged = false;
    // The default of an input dialog (its "result" after Cancel is empty, not the default).
    DIALOG_REQ_CONTEXT(int32_t kind, AsyncCompletion completion, AsyncPoll pollRoutine)
        : HTTP_REQ_CONTEXT(nullptr, 0, completion, nullptr, nullptr, false) {
        screen.kind = kind;
        poll = pollRoutine;
    }
    ~DIALOG_REQ_CONTEXT() override {
        Wipe(screen.fields[0]);
        Wipe(screen.fields[1]);
        DIALOG_REQ_CONTEXT** link = &s_queue;
        while (*link != nullptr && *link != this) link = &(*link)->nextDialog;
        if (*link == this) *link = nextDialog;
    }
};

DIALOG_REQ_CONTEXT* Tail() {
    DIALOG_REQ_CONTEXT* t = s_queue;
    while (t != nullptr && t->nextDialog != nullptr) t = t->nextDialog;
    return t;
}

// The dialog reaches the screen: it takes its answer line, or waits for a person.
void Open(DIALOG_REQ_CONTEXT* d) {
    d->opened = true;
    DialogAnswer answer;
    const Source source = TakeAnswer(&answer);
    if (source == Source::Person && g_MainWindow.exists) return;
    ApplyAnswer(d->screen, source == Source::Line ? &answer : nullptr);
    d->answerPending = true;
}

// The request is answered: logged, and done for the asynchronous phase.
void Finish(DIALOG_REQ_CONTEXT* d) {
    if (!d->logged) {
        d->logged = true;
        LogAnswer(d->screen.kind, d->screen.caption, d->screen.text, AnswerText(d->screen));
        if (d->screen.kind == DIALOG_QUESTION)
            g_pRunnerLog->Output(d->screen.outcome == 1 ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    }
    d->status = d->screen.outcome == 1 ? 1 : 0;
    d->state = ASYNC_STATE_DONE;
}

void PollDialog(HTTP_REQ_CONTEXT* c) {
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(c);
    if (d->state == ASYNC_STATE_DONE) return;
    if (!d->opened && d == Tail()) Open(d);
    if (d->answerPending) Finish(d);
}

int32_t CompleteDialog(HTTP_REQ_CONTEXT* c, void*, int32_t* asyncLoad) {
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(c);
    DialogScreen& s = d->screen;
    const double id = static_cast<double>(d->id);
    const bool ok = s.outcome == 1;
    switch (s.kind) {
        case DIALOG_MESSAGE: *asyncLoad = CreateDsMap(2, "id", id, nullptr, "status", 1.0, nullptr); break;
        case DIALOG_LOGIN: {
            // The user name's length plus one when OK was pressed with a name; both texts empty on
            // Cancel.
            if (!ok) {
                Wipe(s.fields[0]);
                Wipe(s.fields[1]);
            }
            const double status = ok && !s.fields[0].empty() ? static_cast<double>(s.fields[0].size() + 1) : 0.0;
            *asyncLoad = CreateDsMap(4, "id", id, nullptr, "username", 0.0, s.fields[0].c_str(), "password", 0.0,
                                     s.fields[1].c_str(), "status", status, nullptr);
            break;
        }
        default: {
            // Input and question: the answer text ("1" or empty for a question), its number, the status.
            std::string result = s.kind == DIALOG_QUESTION ? (ok ? "1" : "") : (ok ? s.fields[0] : "");
            *asyncLoad = CreateDsMap(4, "id", id, nullptr, "result", 0.0, result.c_str(), "value",
                                     Dialog_TextToNumber(result.c_str()), nullptr, "status", ok ? 1.0 : 0.0, nullptr);
            break;
        }
    }
    // The map holds its own copies now.
    Wipe(s.fields[0]);
    Wipe(s.fields[1]);
    // Out of the queue: the next dialog opens in the asynchronous phase, after this event.
    DIALOG_REQ_CONTEXT** link = &s_queue;
    while (*link != nullptr && *link != d) link = &(*link)->nextDialog;
    if (*link == d) *link = d->nextDialog;
    d->nextDialog = nullptr;
    return 63;
}

int32_t StartAsync(int32_t kind, const char* caption, const char* text, const char* first, const char* second) {
    Console_LeaveFullscreen();
    auto* d = new DIALOG_REQ_CONTEXT(kind, CompleteDialog, PollDialog);
    d->screen.caption = Dialog_ValidText(caption);
    d->screen.text = Dialog_ValidText(text);
    if (first != nullptr) d->screen.fields[0] = Dialog_CutDefault(first);
    if (second != nullptr) d->screen.fields[1] = Dialog_CutDefault(second);
    d->screen.focus = 0;
    const bool wasEmpty = s_queue == nullptr;
    d->nextDialog = s_queue;
    s_queue = d;
    if (wasEmpty) Open(d);
    return d->id;
}

// ---- Modal dialogs ----

// Runs a window dialog until it is answered; a close request answers Cancel.
void RunModal(DialogScreen& s) {
    DialogScreen* outer = s_modal;
    s_modal = &s;
    s_highSurrogate = 0;
    if (g_DialogHooks.beginModal != nullptr) g_DialogHooks.beginModal();
    while (s.outcome == 0) {
        ProcessMessages();
        if (!g_bRunning) {
            s.outcome = 2;
            break;
        }
        if (s.outcome != 0) break;
        if (g_DialogHooks.drawModalFrame != nullptr) g_DialogHooks.drawModalFrame();
        Timing_Sleep(15000);
    }
    if (g_DialogHooks.endModal != nullptr) g_DialogHooks.endModal();
    s_modal = outer;
}

// Runs the dialog modally in the game window, where the person answers it: the window dialogs,
// and a message or question that no system box could show (none on this desktop, or no display
// for one). False when there is no window to show it in.
bool ShowInWindow(DialogScreen& s) {
    if (!g_MainWindow.exists || !g_bRunning) return false;
    RunModal(s);
    return true;
}

// Answers a window dialog by its answer line, nobody, or a person in the window.
void Answer(DialogScreen& s) {
    Console_LeaveFullscreen();
    DialogAnswer answer;
    const Source source = TakeAnswer(&answer);
    if (source != Source::Person || !ShowInWindow(s)) ApplyAnswer(s, source == Source::Line ? &answer : nullptr);
    LogAnswer(s.kind, s.caption, s.text, AnswerText(s));
}

}  // namespace

const DialogScreen* Dialog_Screen() {
    if (s_modal != nullptr) return s_modal;
    DIALOG_REQ_CONTEXT* t = Tail();
    if (t != nullptr && t->opened && !t->answerPending && t->state != ASYNC_STATE_DONE) return &t->screen;
    return nullptr;
}

bool Dialog_OnKey(int32_t vk) {
    if (s_modal != nullptr) return KeyOn(*s_modal, vk);
    DIALOG_REQ_CONTEXT* t = Tail();
    if (t == nullptr || Dialog_Screen() != &t->screen) return false;
    KeyOn(t->screen, vk);
    if (t->screen.outcome != 0) Finish(t);
    return true;
}

bool Dialog_OnClick(int32_t x, int32_t y) {
    if (s_modal != nullptr) {
        ClickOn(*s_modal, x, y);
        return true;
    }
    DIALOG_REQ_CONTEXT* t = Tail();
    if (t == nullptr || Dialog_Screen() != &t->screen) return false;
    ClickOn(t->screen, x, y);
    if (t->screen.outcome != 0) Finish(t);
    return true;
}

bool Dialog_OnChar(uint16_t unit) {
    DialogScreen* s = s_modal;
    if (s == nullptr) {
        DIALOG_REQ_CONTEXT* t = Tail();
        if (t == nullptr || Dialog_Screen() != &t->screen) return false;
        s = &t->screen;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
        s_highSurrogate = unit;
        return true;
    }
    uint32_t cp = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (s_highSurrogate == 0) return true;
        cp = 0x10000 + ((uint32_t(s_highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
    }
    s_highSurrogate = 0;
    if (cp < 0x20 || cp == 0x7F) return true;  // the keys typed Enter, Escape, Tab and Backspace
    TypeCodePoint(*s, cp);
    return true;
}

void Dialog_Message(const char* caption, const char* text) {
    DialogScreen s;
    s.kind = DIALOG_MESSAGE;
    s.caption = Dialog_ValidText(caption);
    s.text = Dialog_ValidText(text);
    Console_LeaveFullscreen();
    DialogAnswer answer;
    const Source source = TakeAnswer(&answer);
    if (source == Source::Person) {
        if (g_DialogHooks.beginModal != nullptr) g_DialogHooks.beginModal();
        const int shown = ShowMessageBox(s.text.c_str());
        if (g_DialogHooks.endModal != nullptr) g_DialogHooks.endModal();
        if (shown == 0) ShowInWindow(s);
    }
    s.outcome = 1;
    LogAnswer(s.kind, s.caption, s.text, AnswerText(s));
}

bool Dialog_Question(const char* caption, const char* text) {
    DialogScreen s;
    s.kind = DIALOG_QUESTION;
    s.caption = Dialog_ValidText(caption);
    s.text = Dialog_ValidText(text);
    Console_LeaveFullscreen();
    DialogAnswer answer;
    const Source source = TakeAnswer(&answer);
    int pressed = -1;
    if (source == Source::Person) {
        if (g_DialogHooks.beginModal != nullptr) g_DialogHooks.beginModal();
        pressed = Host_ShowQuestionBox(s.caption.c_str(), s.text.c_str());
        if (g_DialogHooks.endModal != nullptr) g_DialogHooks.endModal();
        if (pressed < 0 && ShowInWindow(s)) pressed = s.outcome == 1 ? 1 : 0;
    }
    if (pressed >= 0)
        s.outcome = pressed == 1 ? 1 : 2;
    else
        ApplyAnswer(s, source == Source::Line ? &answer : nullptr);
    LogAnswer(s.kind, s.caption, s.text, AnswerText(s));
    g_pRunnerLog->Output(s.outcome == 1 ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return s.outcome == 1;
}

bool Dialog_Input(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    DialogScreen s;
    s.kind = DIALOG_INPUT;
    s.caption = Dialog_ValidText(caption);
    s.text = Dialog_ValidText(prompt);
    s.fields[0] = Dialog_CutDefault(defaultText);
    Answer(s);
    if (s.outcome != 1) return false;
    if (out != nullptr) *out = s.fields[0];
    return true;
}

bool Dialog_FileName(bool save, const char* filter, const char* name, const char* directory, const char* title,
                     std::string* out) {
    DialogScreen s;
    s.kind = save ? DIALOG_SAVE_FILE : DIALOG_OPEN_FILE;
    DialogFile_Setup(s, filter, name, directory, title);
    Answer(s);
    if (s.outcome != 1) return false;
    if (out != nullptr) *out = s.fields[0];
    return true;
}

int32_t Dialog_AsyncInput(const char* caption, const char* prompt, const char* defaultText) {
    return StartAsync(DIALOG_INPUT, caption, prompt, defaultText, nullptr);
}
int32_t Dialog_AsyncQuestion(const char* caption, const char* text) {
    return StartAsync(DIALOG_QUESTION, caption, text, nullptr, nullptr);
}
int32_t Dialog_AsyncMessage(const char* caption, const char* text) {
    return StartAsync(DIALOG_MESSAGE, caption, text, nullptr, nullptr);
}
int32_t Dialog_AsyncLogin(const char* user, const char* password) {
    return StartAsync(DIALOG_LOGIN, "Login", "", user != nullptr ? user : "", password != nullptr ? password : "");
}

std::string Dialog_ValidText(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        const uint8_t lead = *p;
        int n = 0;
        uint32_t cp = 0, min = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++p;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            n = 1, cp = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 2, cp = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 3, cp = lead & 0x07, min = 0x10000;
        }
        int i = 1;
        bool good = n > 0;
        for (; good && i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                good = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) good = false;
        if (good) {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n) + 1);
            p += n + 1;
        } else {
            // One replacement for the bad lead and the continuation bytes read with it.
            out += "\xEF\xBF\xBD";
            p += i > 1 ? i : 1;
        }
    }
    return out;
}

std::string Dialog_CutDefault(const char* text) {
    std::string valid = Dialog_ValidText(text);
    size_t end = 0;
    int32_t units = 0;
    while (end < valid.size()) {
        const int n = CodePoint_SequenceLength(static_cast<uint8_t>(valid[end]));
        const int32_t u = n == 4 ? 2 : 1;
        if (end + static_cast<size_t>(n) > kDialogDefaultBytes || units + u > kDialogFieldLimit) break;
        end += static_cast<size_t>(n);
        units += u;
    }
    valid.resize(end);
    return valid;
}

std::string Dialog_ValueText(const RValue* v) {
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, v);
    if (base == nullptr) return std::string();
    String_ConvertHashNewlines(base);  // in place, never longer
    std::string text = base;
    MEM_FREE(base);
    return text;
}

double Dialog_TextToNumber(const char* text) {
    if (text == nullptr) return 0.0;
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0)) return std::atof(text);
    return strtod_l(text, nullptr, c);
}

bool Dialog_ParseAnswer(const std::string& line, DialogAnswer* answer) {
    using K = DialogAnswer::Kind;
    DialogAnswer a;
    auto rest = [&](const char* word, std::string* out) {
        const size_t n = std::strlen(word);
        if (line.compare(0, n, word) != 0) return false;
        if (line.size() == n) {
            out->clear();
            return true;
        }
        if (line[n] != ' ') return false;
        *out = line.substr(n + 1);
        return true;
    };
    std::string value;
    if (line == "ok") {
        a.kind = K::Ok;
    } else if (line == "cancel") {
        a.kind = K::Cancel;
    } else if (line == "yes") {
        a.kind = K::Yes;
    } else if (line == "no") {
        a.kind = K::No;
    } else if (rest("text", &value)) {
        a.kind = K::Text;
        a.text = Dialog_ValidText(value.c_str());
    } else if (rest("login", &value)) {
        const size_t tab = value.find('\t');
        if (tab == std::string::npos) return false;
        a.kind = K::Login;
        a.text = Dialog_ValidText(value.substr(0, tab).c_str());
        a.password = Dialog_ValidText(value.substr(tab + 1).c_str());
        Wipe(value);
    } else if (rest("file", &value) && !value.empty()) {
        a.kind = K::File;
        a.text = value;
    } else {
        return false;
    }
    if (answer != nullptr) *answer = std::move(a);
    return true;
}

void Dialog_GameEnd() {
    // The dialogs still waiting are cancelled; their requests go with the request list.
    for (DIALOG_REQ_CONTEXT* d = s_queue; d != nullptr; d = d->nextDialog) {
        if (d->logged || !d->opened) continue;
        d->screen.outcome = 2;
        d->logged = true;
        LogAnswer(d->screen.kind, d->screen.caption, d->screen.text, AnswerText(d->screen));
    }
    s_modal = nullptr;
}

void Dialog_ResetProcess() { s_answers = AnswerState{}; }
