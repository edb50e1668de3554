/*
 * Answers questions about the machine and the session by reading the host layer, the adapter
 * table, the main window and the graphics state, and gives constants where there is nothing to
 * ask. A locale name passes through Field, which cuts out one run of letters; the language is then
 * lowered and looked up, while the territory is raised and checked for length. Locale text that
 * does not fit ends as "--". Nothing is cached here, so a call reflects what its source says at
 * that moment.
 */
#include "services/Platform_Queries.h"

#include "data/DS_Functions.h"
#include "graphics/Graphics_Device.h"
#include "host/Host_Platform.h"
#include "runner/Window_Main.h"

#include <cstdio>
#include <cstring>

namespace {

// The language codes games are answered with, one per language the platform layer knows.
const char* const kLanguageCodes[] = {
    "af", "sq", "gsw", "am",  "ar",  "hy",  "as",  "az", "ba",  "eu", "be", "bn",  "br",  "bg",  "ku", "chr", "ca",
    "zh", "co", "hr",  "cs",  "da",  "prs", "dv",  "nl", "en",  "et", "fo", "fil", "fi",  "fr",  "fy", "gl",  "ka",
    "de", "el", "kl",  "gu",  "ha",  "haw", "he",  "hi", "hu",  "is", "ig", "id",  "iu",  "ga",  "xh", "zu",  "it",
    "ja", "kn", "kk",  "kh",  "qut", "rw",  "kok", "ko", "ky",  "lo", "lv", "lt",  "dsb", "lb",  "mk", "ms",  "ml",
    "mt", "mi", "arn", "mr",  "moh", "mn",  "ne",  "no", "oc",  "or", "ps", "pl",  "pt",  "ff",  "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa",  "nso", "tn",  "si", "sk",  "sl", "es", "sw",  "sv",  "syr", "tg", "tzm", "ta",
    "tt", "te", "th",  "bo",  "ti",  "tr",  "tk",  "uk", "hsb", "ur", "ug", "uz",  "vi",  "cy",  "wo", "ii",  "yo",
};

// Locale codes that name a language the list above knows under another code: Norwegian Bokmal
// and Nynorsk are answered as Norwegian, Khmer and Central Kurdish by the list's codes.
struct LanguageAlias {
    const char* locale;
    const char* code;
};
const LanguageAlias kLanguageAliases[] = {{"nb", "no"}, {"nn", "no"}, {"km", "kh"}, {"ckb", "ku"}};

// Plain range tests keep these three helpers independent of the C locale, and bytes above 127,
// negative where char is signed, simply count as no letters.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The run of letters at the start of text, ending at '_', '.', '@' or the end; empty when anything
// else stands in it.
std::string Field(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0' && *p != '_' && *p != '.' && *p != '@'; ++p) {
        // One foreign character rejects the whole field instead of cutting it short: "de1_AT"
        // gives an empty text, not "de".
        if (!IsAsciiLetter(*p)) return std::string();
        out += *p;
    }
    return out;
}

}  // namespace

double Platform_GetOSVersion() {
    uint32_t major = 0, minor = 0;
    if (!Host_Platform_KernelVersion(&major, &minor)) return -1.0;
    // Kernel 5.15 gives 5 * 65536 + 15 = 327695. The product is formed in double, so a large major
    // number cannot wrap.
    return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

std::string Platform_LanguageOfLocale(const char* locale) {
    if (locale == nullptr) return "--";
    std::string language = Field(locale);
    for (char& c : language) c = Lower(c);
    // Aliases come first: "nb_NO.UTF-8" is cut to "nb" and answered "no". A locale named "C"
    // becomes "c", stands in neither table and falls through to "--", as does an empty field.
    for (const LanguageAlias& a : kLanguageAliases)
        if (language == a.locale) return a.code;
    for (const char* code : kLanguageCodes)
        if (language == code) return code;
    return "--";
}

std::string Platform_RegionOfLocale(const char* locale) {
    const char* underscore = locale != nullptr ? std::strchr(locale, '_') : nullptr;
    // The territory stands right after the language, before any codeset or modifier.
    if (underscore == nullptr || Field(locale).empty()) return "--";
    std::string region = Field(underscore + 1);
    // "de_AT.UTF-8@euro" leaves "AT", but "es_419" leaves nothing, since digits empty the field,
    // and so answers "--".
    if (region.size() != 2) return "--";
    for (char& c : region) c = Upper(c);
    return region;
}

std::string Platform_GetLanguage() { return Platform_LanguageOfLocale(Host_Platform_LocaleName().c_str()); }
std::string Platform_GetRegion() { return Platform_RegionOfLocale(Host_Platform_LocaleName().c_str()); }

int32_t Platform_GetVideoAdapterInfo() {
    // The map is made before the loop, so a missing or empty adapter table still answers a valid
    // id, of a map without entries.
    const int32_t map = CreateDsMap(0);
    char key[256];
    for (int32_t i = 0; i < g_AdapterCount && g_Adapters != nullptr; ++i) {
        const DisplayAdapter& a = g_Adapters[i];
        std::snprintf(key, sizeof key, "video_adapter_%d_name", i);
        DsMap_AddStringNoCheck(map, key, a.description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", i);
        DsMap_AddStringNoCheck(map, key, a.deviceName);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", i);
        DsMap_AddRealNoCheck(map, key, 0.0);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", i);
        DsMap_AddRealNoCheck(map, key, 0.0);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", i);
        DsMap_AddStringNoCheck(map, key, "{00000000-0000-0000-0000-000000000000}");
    }
    return map;
}

// Only an exact 1 counts as connected; any other value from the host reads as false.
bool Platform_IsNetworkConnected() { return Host_Platform_NetworkConnected() == 1; }

int32_t Platform_GetDpiX() { return 96; }
int32_t Platform_GetDpiY() { return 96; }
// The focus flag counts only while the window exists.
bool Platform_WindowHasFocus() { return g_MainWindow.exists && g_MainWindow.focus; }
const char* Platform_GetUserPrefix() { return "player"; }
double Platform_GetWindowWidth() { return g_Graphics.backBufferWidth; }
double Platform_GetWindowHeight() { return g_Graphics.backBufferHeight; }

int32_t Platform_GetDevice() { return -1; }
int32_t Platform_GetCPUDetails() { return 0; }
int32_t Platform_GetOrientation() { return 0; }
void Platform_SetAllowedOrientations(bool, bool, bool, bool) {}
void Platform_SetPowerSave(bool) {}

int32_t Platform_StoreActivate(void (*statusHook)(int32_t status)) {
    // The hook runs inside this call, so the caller hears the status before it gets the 0.
    if (statusHook != nullptr) statusHook(-1);
    return 0;
}
void Platform_StoreAcquire(const char*, const char*, int32_t) {}
void Platform_StoreConsume(const char*) {}
void Platform_StoreProductDetails(const char*) {}
void Platform_StoreRestore() {}
