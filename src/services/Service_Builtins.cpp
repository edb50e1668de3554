/*
 * Implements the service built-ins: opening addresses, device and session queries, Base64 and
 * digests, cloud and analytics calls, and switching to another game. Handlers check their
 * arguments, leave the work to the platform, file and digest layers, and put the answer into
 * result. File names are looked up on the save side before the bundle side. The only changing
 * state kept here is a pair of pause flags, which Services_Step moves on, so it has to run once
 * per frame.
 */
#include "services/Service_Builtins.h"

#include "data/DS_Functions.h"
#include "drawing/Function_Action.h"
#include "foundation/Base64.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "foundation/SHA1.h"
#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "host/Host_Process.h"
#include "runner/Async_Request.h"
#include "runner/GameFile_Load.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Process.h"
#include "services/Achievement_Queue.h"
#include "services/Platform_OpenURL.h"
#include "services/Platform_Queries.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

namespace {

// Set when a pause event is registered and consumed by the next Services_Step. Scripts do not see
// it directly; they see s_pausedThisFrame, which changes at the step and not in the middle of a
// frame.
bool s_pausePending = false;
bool s_pausedThisFrame = false;

// Passes a C string, so a zero byte inside text would end it there.
void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// ---- addresses ----

// The full path of a local file name: the save side when it is there, else the bundle side
// when it is there; empty when on neither. fromSave tells which side gave it.
std::string LocalFile(const char* name, bool* fromSave) {
    *fromSave = false;
    // When both sides have the name, the save side wins, so a copy written by the game hides the
    // bundled one.
    if (LoadSave_SaveFileExists(name)) {
        *fromSave = true;
        return LoadSave_ResolveSavePath(name);
    }
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(name);
    return {};
}

}  // namespace

std::string Services_FileURL(const std::string& fullPath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned because the shift below uses them as a table index; a
    // negative char would index outside kHex.
    for (unsigned char c : fullPath) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

void F_UrlOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    // Up to three arguments are accepted, but only the first is read.
    if (argc != 1 && argc != 2 && argc != 3) return Code_Error("Illegal argument count", false);
    if (!RValue_IsString(&args[0])) return Code_Error("Illegal argument type", false);
    const char* url = RValue_GetString(&args[0]);
    if (url == nullptr) url = "";
    const char* colon = std::strchr(url, ':');
    // A colon at index 1 is taken for a drive letter, as in "C:name", and treated as a file name
    // like a text without a colon. In "http:" the colon stands at index 4, so the text goes on as
    // a URL.
    if (colon == nullptr || colon - url == 1) {
        bool fromSave = false;
        const std::string path = LocalFile(url, &fromSave);
        if (path.empty() || path.size() >= 1024) {
            return Code_Error("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                              "saved or included file.",
                              false);
        }
        // A file the game wrote itself must never start as a program on the desktop.
        if (fromSave && Host_Process_IsExecutable(path.c_str())) {
            g_pRunnerLog->Output("OpenURL: refusing to open an executable file of the save area.\n");
            Code_Error("Could not launch openUrl", false);
            // This refusal answers 1, while the other errors of this function leave the 0 set at
            // the start.
            RValue_SetReal(result, 1.0);
            return;
        }
        // The URL built here goes straight to the opener and does not meet the "file:/" test
        // below, which concerns addresses the script wrote itself.
        RValue_SetReal(result, Platform_OpenURL(Services_FileURL(path).c_str()));
        return;
    }
    // Compares six characters without regard to case, so "FILE:/" is turned down too. Local files
    // are reached by name, through the lookup above.
    if (strncasecmp(url, "file:/", 6) == 0) return Code_Error("file URI protocol not support.", false);
    RValue_SetReal(result, Platform_OpenURL(url));
}

namespace {

// The comparison stops at the end of a shorter text, so text may be shorter than prefix.
bool StartsWithNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// The web-page action: web and mail addresses ("www." as a web address), and the game's own
// files (saved or beside the game) that are no programs, all through the desktop's opener as one
// argument. Anything else, a file that could run, or an opener that does not start is the
// action's one error.
void F_ActionWebpage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* address = RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : nullptr;
    // Stays empty for every address that is not accepted, so all refusals meet in the single error
    // at the end.
    std::string url;
    if (address == nullptr || address[0] == '\0') {
        // no address
    } else if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
               StartsWithNoCase(address, "mailto:")) {
        url = address;
    } else if (StartsWithNoCase(address, "www.")) {
        url = std::string("http://") + address;
    } else if (std::strchr(address, ':') == nullptr) {
        bool fromSave = false;
        const std::string path = LocalFile(address, &fromSave);
        // The program test covers both sides here, whereas F_UrlOpen applies it to the save side
        // alone. The empty path is ruled out first, so the test always gets a real path.
        if (!path.empty() && !Host_Process_IsExecutable(path.c_str())) url = Services_FileURL(path);
    }
    if (url.empty() || !Platform_LaunchURL(url.c_str())) Code_Error("Failed to open the webpage.", false);
}

const ActionRoutine kActionRoutines[] = {{"action_webpage", F_ActionWebpage}};

}  // namespace

// The set points into the static table, so it stays valid after the call.
ActionRoutineSet Services_ActionRoutines() { return {kActionRoutines, std::size(kActionRoutines)}; }

void F_UrlGetDomain(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetText(result, "localhost"); }

// ---- clock, system and device ----

void F_GetTimer(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, static_cast<double>(Timing_Time()));
}
void F_OsGetConfig(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The header may hold no configuration name, and a std::string must not be built from a null
    // pointer.
    SetText(result, g_GameHeader.configName != nullptr ? g_GameHeader.configName : "");
}
void F_OsGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Answers the id of a ds_map made afresh on each call; nothing here destroys it.
    RValue_SetReal(result, Platform_GetVideoAdapterInfo());
}
void F_OsGetLanguage(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetText(result, Platform_GetLanguage()); }
void F_OsGetRegion(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetText(result, Platform_GetRegion()); }
void F_OsIsNetworkConnected(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Platform_IsNetworkConnected() ? 1 : 0);
}
void F_OsIsPaused(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The flag changes in Services_Step and Services_ResetPause only, so scripts running between
    // two steps get the same answer.
    RValue_SetReal(result, s_pausedThisFrame ? 1 : 0);
}
void F_WindowHasFocus(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Platform_WindowHasFocus() ? 1 : 0);
}
void F_DisplayGetDpiX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Platform_GetDpiX()); }
void F_DisplayGetDpiY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Platform_GetDpiY()); }

namespace {
// The raw position of a mouse device; devices past the input's table answer 0.
template <bool X>
void DeviceMouseRaw(RValue* result, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    const int32_t device = argc > 0 ? Argument_GetInt32(args, 0) : 0;
    // Taken from the array itself, so the range check below follows when the device table changes
    // size. A call without arguments asks for device 0.
    constexpr int32_t kDevices = static_cast<int32_t>(sizeof g_Input.devices / sizeof g_Input.devices[0]);
    if (device < 0 || device >= kDevices) return;
    RValue_SetReal(result, X ? g_Input.devices[device].x : g_Input.devices[device].y);
}
}  // namespace

void F_DeviceMouseRawX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DeviceMouseRaw<true>(result, argc, args);
}
void F_DeviceMouseRawY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DeviceMouseRaw<false>(result, argc, args);
}

// ---- Base64 and digests ----

namespace {

// A missing argument and a null text both become "", so the callers can take the length without a
// test and digest zero bytes.
const char* TextArgument(RValue* args, int32_t argc) {
    if (argc < 1) return "";
    const char* text = Argument_GetString(args, 0);
    return text != nullptr ? text : "";
}

// The text as 16-bit units, little-endian, one per character.
std::vector<uint8_t> Utf16Units(const char* text) {
    std::vector<uint8_t> out;
    const char* p = text;
    while (*p != '\0') {
        // The decoder moves p past the character it read; the loop has no other step forward.
        const uint32_t cp = utf8_decode_char(p);
        // The low byte goes first: 'A' becomes 41 00. A code point above 0xFFFF keeps its low 16
        // bits, so U+1F600 becomes 00 F6 and no surrogate pair is made.
        out.push_back(static_cast<uint8_t>(cp & 0xFF));
        out.push_back(static_cast<uint8_t>((cp >> 8) & 0xFF));
    }
    return out;
}

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The high half comes first, and small values keep their zero: 0x0F gives "0f".
        s.push_back(kHex[bytes[i] >> 4]);
        s.push_back(kHex[bytes[i] & 15]);
    }
    return s;
}

std::string Md5Hex(const void* bytes, size_t n) {
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, bytes, n);
    uint8_t digest[16];
    MD5_Final(digest, &ctx);
    return Hex(digest, 16);
}

std::string Sha1Hex(const void* bytes, size_t n) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, bytes, n);
    // A digest that could not be finished answers an empty text.
    if (!SHA1_Result(&ctx)) return {};
    char text[41];
    // Each of the five words fills 8 places, and its closing zero is overwritten by the next word.
    // The last one starts at 32 and puts its zero at index 40, which is why text holds 41 bytes.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", ctx.messageDigest[i]);
    return std::string(text, 40);
}

// A file's bytes, the save side first, then the bundle side; false when on neither.
bool ReadEitherSide(const char* name, std::string* bytes) {
    int64_t size = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(name))
        data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        data = LoadSave_ReadBundleFile(name, &size);
    // Covers a name found on neither side as well as a file that exists but gave no data.
    if (data == nullptr) return false;
    // The copy goes by size, so zero bytes in the file are kept and digested. The loaded buffer
    // belongs to this function and is freed once copied.
    bytes->assign(static_cast<const char*>(data), static_cast<size_t>(size));
    MEM_FREE(data);
    return true;
}

}  // namespace

void F_Base64Encode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = TextArgument(args, argc);
    const size_t length = std::strlen(text);
    // Base64 grows text by a third, so the limit is lower than in decoding: 0x5FFFFFF0 characters
    // need 2147483628 places, which still fits a signed 32-bit count.
    if (length > 0x5FFFFFF0u) return Code_Error("base64_encode: text too long", false);
    // Every started group of 3 bytes takes 4 characters, plus one place for the closing zero: 5
    // bytes need 4 * ((5 + 2) / 3) + 1 = 9.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    Base64_Encode(text, static_cast<int32_t>(length), out.data());
    // Drops the place of the closing zero, so the string's length is that of the encoded text.
    out.resize(std::strlen(out.c_str()));
    SetText(result, out);
}

void F_Base64Decode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = TextArgument(args, argc);
    const size_t length = std::strlen(text);
    // Keeps the length positive when it is cast to int32_t below.
    if (length > 0x7FFFFFF0u) return Code_Error("base64_decode: text too long", false);
    const int32_t capacity = Base64_DecodeCapacity(static_cast<int32_t>(length));
    // The extra byte stays zero, because the decoder is only told of capacity bytes, and ends the
    // text for RValue_SetString. Decoded data holding a zero byte is therefore answered only up to
    // that byte.
    std::vector<uint8_t> out(static_cast<size_t>(capacity) + 1, 0);
    Base64_Decode(text, capacity, out.data(), true);
    RValue_SetString(result, reinterpret_cast<const char*>(out.data()));
}

void F_Md5StringUnicode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Digests two bytes per character, so the answer differs from the UTF-8 variant even for plain
    // ASCII: "a" is digested as 61 00 here and as 61 there.
    const std::vector<uint8_t> units = Utf16Units(TextArgument(args, argc));
    SetText(result, Md5Hex(units.data(), units.size()));
}
void F_Md5StringUtf8(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = TextArgument(args, argc);
    SetText(result, Md5Hex(text, std::strlen(text)));
}
void F_Md5File(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string bytes;
    // A file found on neither side answers no text.
    if (!ReadEitherSide(TextArgument(args, argc), &bytes)) return RValue_SetStringFrom(result, nullptr);
    SetText(result, Md5Hex(bytes.data(), bytes.size()));
}
void F_Sha1StringUnicode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const std::vector<uint8_t> units = Utf16Units(TextArgument(args, argc));
    SetText(result, Sha1Hex(units.data(), units.size()));
}
void F_Sha1StringUtf8(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = TextArgument(args, argc);
    SetText(result, Sha1Hex(text, std::strlen(text)));
}
void F_Sha1File(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string bytes;
    // A file found on neither side answers no text.
    if (!ReadEitherSide(TextArgument(args, argc), &bytes)) return RValue_SetStringFrom(result, nullptr);
    SetText(result, Sha1Hex(bytes.data(), bytes.size()));
}

// ---- cloud and analytics (no service here: the hand-off does nothing) ----

namespace {
bool CloudArguments(int32_t argc, RValue* args) {
    if (argc != 2) {
        Code_Error("Illegal argument count", false);
        return false;
    }
    // Fails only when neither argument is a string; one string is enough to pass. F_CloudFileSave
    // therefore has to test the first argument again before reading it as text.
    if (!RValue_IsString(&args[0]) && !RValue_IsString(&args[1])) {
        Code_Error("Illegal argument type", false);
        return false;
    }
    return true;
}
}  // namespace

void F_CloudFileSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (!CloudArguments(argc, args)) return;
    const char* name = RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : "";
    std::string bytes;
    // A file that cannot be read is only logged, and the call still answers the request number.
    // The bytes themselves go nowhere.
    if (!ReadEitherSide(name != nullptr ? name : "", &bytes))
        g_pRunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
    // The counter is read and not advanced here, so calls with no request made in between answer
    // the same number.
    RValue_SetReal(result, g_HttpRequestCounter);
}
void F_CloudStringSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (!CloudArguments(argc, args)) return;
    RValue_SetReal(result, g_HttpRequestCounter);
}
void F_CloudSynchronise(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, g_HttpRequestCounter);
}

void F_AnalyticsEvent(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 0.0); }
void F_AnalyticsEventExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    // The first argument stands before the pairs: 5 arguments make 2 pairs. With 4 the division
    // gives 1, and the odd last argument is not checked.
    const int32_t pairs = argc > 0 ? (argc - 1) / 2 : 0;
    for (int32_t i = 0; i < pairs; ++i) {
        // Pair i lies at 1 + 2i and 2 + 2i, so the second pair is arguments 3 and 4. The first bad
        // pair ends the check.
        if (!RValue_IsString(&args[1 + 2 * i]) || !RValue_IsNumber(&args[2 + 2 * i])) {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- release mode, player launch, extension stubs ----

void F_ZtlReleaseMode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    // The sense is turned round: 0 passes true to Code_SetReleaseMode, 1 passes false.
    Code_SetReleaseMode(Argument_GetReal(args, 0) < 0.5);
}

void F_QvzPlayerRun(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    const char* game = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    const char* second = argc > 1 ? Argument_GetString(args, 1) : nullptr;
    if (game == nullptr) return;
    // Looks on the save side, then on the bundle side. A game found on neither is given its
    // save-side path all the same, so a missing file is not reported here.
    std::string path;
    if (LoadSave_SaveFileExists(game))
        path = LoadSave_ResolveSavePath(game);
    else if (LoadSave_BundleFileExists(game))
        path = LoadSave_ResolveBundlePath(game);
    else
        path = LoadSave_ResolveSavePath(game);
    if (path.empty()) return;
    // Only records the switch in g_RunnerEntry; nothing is started in this call.
    g_RunnerEntry.switchGamePath = path;
    // Filled only while empty, so when game A runs B and B runs C, the way back still leads to A.
    if (g_RunnerEntry.switchReturnPath.empty()) g_RunnerEntry.switchReturnPath = g_RunnerOptions.gameFile;
    // Without a second argument the folder is emptied, so one named by an earlier call does not
    // linger.
    g_RunnerEntry.switchSaveFolder = second != nullptr ? LoadSave_ResolveSavePath(second) : std::string();
}
void F_QvzPlayerRestarted(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, g_RunnerEntry.firstRun ? 0 : 1);
}
void F_QvzPlayerLaunchArgs(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Arguments that were not given answer a null text, which keeps them apart from arguments
    // given as an empty text.
    if (!g_RunnerOptions.launchArgumentsGiven) return RValue_SetStringFrom(result, nullptr);
    SetText(result, g_RunnerOptions.launchArguments);
}
// The two extension stubs differ in the kind of answer: a real 0 here, a null text below.
void F_ExtensionStubReal(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 0.0); }
void F_ExtensionStubString(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetStringFrom(result, nullptr);
}

// ---- per-step work ----

void Services_RegisterPauseEvent() { s_pausePending = true; }

void Services_Step() {
    Achievement_SendNext();
    // An event registered during one frame makes os_is_paused true from this step until the next,
    // where the else branch clears it. Several events before one step count as one, and a new
    // event in each frame keeps the flag true without the "unregistered" line.
    if (s_pausePending) {
        g_pRunnerLog->Output("Pause event has been registered for this frame\n");
        s_pausedThisFrame = true;
        s_pausePending = false;
    } else if (s_pausedThisFrame) {
        g_pRunnerLog->Output("Pause event has been unregistered\n");
        s_pausedThisFrame = false;
    }
}

void Services_ProcessCallbacks() {}

// Achievement changes made since the last save are written here, so this must run while the save
// area can still be used.
void Services_Shutdown() { Achievement_SaveIfChanged(); }

// Drops a waiting event as well as the current state, so a pause from before the reset does not
// show up in a later frame. Unlike the step, it writes nothing to the log.
void Services_ResetPause() {
    s_pausePending = false;
    s_pausedThisFrame = false;
}
