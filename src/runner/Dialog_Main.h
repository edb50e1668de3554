// The runner's dialogs: the message and question boxes, the input and login dialogs and the file
// dialogs, each shown modally (the built-in waits for the answer) or, for the first four kinds,
// asynchronously (the built-in answers a request id; the answer arrives as the Dialog event,
// other event 63, whose async_load map carries it). Messages and modal questions are the
// system's message boxes, or drawn in the game window when no system box can be shown; every
// other dialog is drawn in the game window (graphics draws Dialog_Screen() over each frame) and
// takes the keys while it is up.
//
// Who answers. With -dialoganswers FILE each dialog takes the next line of the file as it opens
// (ok, cancel, yes, no, "text T", "login USER<TAB>PASSWORD", "file PATH"). When nobody can answer
// (a -headless run, no window, or the answers are used up) a dialog answers at once, an
// asynchronous one in the next asynchronous phase: Cancel, No, or OK for a message; a file dialog
// cancels. Every answer writes one runner-log line naming the kind, caption, text and answer
// (never a password). A close request answers Cancel and the game ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;

enum DialogKind : int32_t {
    DIALOG_INPUT = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
    DIALOG_OPEN_FILE = 4,
    DIALOG_SAVE_FILE = 5,
};

// An edit box holds at most this many UTF-16 units; a default is first cut to this many bytes.
constexpr int32_t kDialogFieldLimit = 4097;
constexpr size_t kDialogDefaultBytes = 8193;

// A dialog drawn in the game window: the modal one, or the asynchronous one on screen.
struct DialogScreen {
    int32_t kind = DIALOG_INPUT;
    std::string caption;
    std::string text;       // the prompt, question or message; '\r' or '\n' breaks lines
    std::string fields[2];  // input: [0]; login: user name, password; file: [0] the path
    int32_t focus = 0;      // the field with the keyboard focus (file dialogs: 1 is the list)
    // File dialogs: the folder listed, the filter's patterns, its entries matching them
    // (folders first, each ending in '/'), the one selected (-1: none) and the save dialog's
    // default extension.
    std::string folder;
    std::vector<std::string> patterns;
    std::vector<std::string> entries;
    int32_t selected = -1;
    std::string defaultExtension;
    // 0 while up, 1 OK (or Yes), 2 Cancel (or No).
    int32_t outcome = 0;
};

// What the dialogs need of the floors above (filled once by the program's wiring; a null entry
// does nothing).
struct DialogHooks {
    // Around every modal dialog: the remote debugger's link keeps being served meanwhile.
    void (*beginModal)();
    void (*endModal)();
    // One presented frame showing the modal dialog, while the game waits for it.
    void (*drawModalFrame)();
    // What a window pixel of the dialog on screen holds: kDialogHitButton + i (button i, the
    // first being OK or Yes), kDialogHitField + i (edit box i), kDialogHitEntry + i (a file
    // dialog's entry i), or -1.
    int32_t (*hitTest)(const DialogScreen& s, int32_t x, int32_t y);
};
constexpr int32_t kDialogHitButton = 0, kDialogHitField = 10, kDialogHitEntry = 100;
extern DialogHooks g_DialogHooks;

// The dialog on screen taking the keys: the modal one first, else the asynchronous one waiting
// for a person; null when none.
const DialogScreen* Dialog_Screen();
// A key (virtual-key code) or a typed UTF-16 unit for the dialog on screen; false when no dialog
// is up (the game gets it).
bool Dialog_OnKey(int32_t vk);
bool Dialog_OnChar(uint16_t unit);
// A left click at a window pixel: a button presses, an edit box takes the focus, a file
// dialog's entry is chosen (a second click on it takes it, as Enter does).
bool Dialog_OnClick(int32_t x, int32_t y);

// Modal dialogs. Message: OK (the system's box, else the window). Question: true for Yes (the
// system's box, else the window; Return is Yes and Escape No). Input: true with the edited text
// in *out on OK, false (out untouched) on Cancel. File: true with the chosen whole path.
void Dialog_Message(const char* caption, const char* text);
bool Dialog_Question(const char* caption, const char* text);
bool Dialog_Input(const char* caption, const char* prompt, const char* defaultText, std::string* out);
bool Dialog_FileName(bool save, const char* filter, const char* name, const char* directory, const char* title,
                     std::string* out);

// Asynchronous dialogs: the request id.
int32_t Dialog_AsyncInput(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_AsyncQuestion(const char* caption, const char* text);
int32_t Dialog_AsyncMessage(const char* caption, const char* text);
int32_t Dialog_AsyncLogin(const char* user, const char* password);

// Text as the dialogs show it: every invalid UTF-8 sequence becomes U+FFFD.
std::string Dialog_ValidText(const char* text);
// A default for an edit box: valid text cut at a character boundary to at most
// kDialogDefaultBytes bytes and kDialogFieldLimit UTF-16 units.
std::string Dialog_CutDefault(const char* text);
// A value's text as the dialogs and the drawing actions show it: '#' a line break ("\#" stays '#').
std::string Dialog_ValueText(const RValue* v);
// The number that a text starts with, as the C library's atof reads it in the "C" locale
// whatever the process's locale ("12abc" gives 12, no number 0).
double Dialog_TextToNumber(const char* text);

// One answer line: false when it is none of the known forms.
struct DialogAnswer {
    enum Kind : int32_t { Ok, Cancel, Yes, No, Text, Login, File } kind = Ok;
    std::string text;      // Text: the text; Login: the user name; File: the path
    std::string password;  // Login
};
bool Dialog_ParseAnswer(const std::string& line, DialogAnswer* answer);

// A game ends: the dialogs still waiting are answered Cancel (logged) and forgotten.
void Dialog_GameEnd();
// A fresh process: the answers file is read again from its first line.
void Dialog_ResetProcess();
