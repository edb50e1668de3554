/*
 * Fills the game's options from the game file's options chunk, then adjusts runner settings from
 * options.ini. The sign of the chunk's first word picks one of two layouts; both loaders write
 * g_GameOptions and finish in the same constants reader. The stored constants wait there until the
 * prepare step registers them. The command line must be parsed before any of this runs, because
 * its window, error and override settings decide which loaded values count.
 */
#include "runner/Runner_Options.h"

#include "foundation/Console.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Constant.h"

#include <cstring>

GameOptions g_GameOptions;

void Option_Reset() {
    // Starting from a fresh struct gives every field its declared default, so a new option needs
    // no line here. A value that must survive has to be copied before the assignment below
    // replaces the old struct.
    GameOptions fresh;
    fresh.newAudio = g_GameOptions.newAudio;
    fresh.versionMajor = g_GameOptions.versionMajor;
    fresh.versionMinor = g_GameOptions.versionMinor;
    // -noerrors would otherwise be undone by every options reset, which follows the command line.
    fresh.errorDialogs = !g_RunnerOptions.noErrors;
    g_GameOptions = std::move(fresh);
}

namespace {
// The options chunk from layout 2 on: a negative first word, the layout version, the 64-bit
// option flags, the display settings, and the user constants.
enum OptionsLayout2 : uint32_t {
    kLayoutVersion = 4,
    // Eight bytes wide, so it covers offsets 8 to 15.
    kFlags = 8,
    kWindowColour = 20,
    kColourDepth = 24,
    kResolution = 28,
    kFrequency = 32,
    kConstants = 60,
};
// The older options chunk: one int32 word per option up to the user constants (the words at 96,
// 100 and 120 are not read).
enum OptionsOldLayout : uint32_t {
    kOldFullScreen = 0,
    kOldNewAudio = 8,
    kOldShowCursor = 16,
    kOldWindowColour = 32,
    kOldSetDisplayMode = 36,
    kOldColourDepth = 40,
    kOldResolution = 44,
    kOldFrequency = 48,
    kOldAltEnter = 60,
    kOldFreezeWhenInactive = 88,
    kOldEveryErrorFatal = 128,
    kOldUnsetVariablesAreErrors = 132,
    // Also the least size of an old chunk: the 35 words before it must all be present.
    kOldConstants = 140,
};

// Reads an int32 count at `at`, then one 8-byte record per constant: a name field and a value
// field. The texts go into local lists first, so a bad record leaves the stored constants and
// version numbers as they were.
bool LoadConstants(const CChunkReader& r, uint32_t at) {
    int32_t count = 0;
    if (!r.I32(at, count, "user constant count")) return false;
    // The product is taken in 64 bits because a count of 0x20000000 times 8 would wrap to 0 in 32
    // bits and pass. Negative counts must be refused before the cast and before they size the
    // vectors.
    if (count < 0 || !r.Has(at + 4, static_cast<uint64_t>(count) * 8))
        return r.Fail(at, "user constant count %d does not fit the chunk", count);
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<std::string> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // With the new layout's table at 60, record 2 has its name field at 60 + 4 + 16 = 80 and
        // its value field at 84.
        const uint32_t rec = at + 4 + 8 * static_cast<uint32_t>(i);
        const char* name = nullptr;
        const char* value = nullptr;
        if (!r.TextField(rec, &name, "user constant name")) return false;
        if (!r.TextField(rec + 4, &value, "user constant value")) return false;
        names[static_cast<size_t>(i)] = name != nullptr ? name : "";
        values[static_cast<size_t>(i)] = value != nullptr ? value : "";
    }
    // These two names also set the version numbers but stay in the list as ordinary constants. If
    // a name occurs twice, the later one wins. The scan has to come before the moves below, which
    // empty the local lists.
    for (int32_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        if (name == "VersionMajor") g_GameOptions.versionMajor = CommandLine_ParseInt(values[static_cast<size_t>(i)].c_str());
        if (name == "VersionMinor") g_GameOptions.versionMinor = CommandLine_ParseInt(values[static_cast<size_t>(i)].c_str());
    }
    g_GameOptions.constantNames = std::move(names);
    g_GameOptions.constantValues = std::move(values);
    return true;
}

bool LoadNewLayout(const CChunkReader& r) {
    int32_t layout = 0;
    if (!r.I32(kLayoutVersion, layout, "options layout version")) return false;
    if (layout != 2) return false;
    uint64_t flags64 = 0;
    if (!r.U64(kFlags, flags64, "option flags")) return false;
    // Only the low 32 bits are kept; every flag tested below lies in them.
    const uint32_t flags = static_cast<uint32_t>(flags64);
    int32_t colour = 0, depth = 0, resolution = 0, frequency = 0;
    if (!r.I32(kWindowColour, colour, "window colour") || !r.I32(kColourDepth, depth, "colour depth code") ||
        !r.I32(kResolution, resolution, "resolution code") || !r.I32(kFrequency, frequency, "frequency code"))
        return false;
    // All fixed fields have been read by now, so a chunk cut short among them changes no option.
    GameOptions& o = g_GameOptions;
    o.fullScreen = (flags & kOptionFullScreen) != 0 && !g_RunnerOptions.perParse.inAWindow;
    o.newAudio = (flags & kOptionNewAudio) != 0;
    o.showCursor = (flags & kOptionShowCursor) != 0;
    o.setDisplayMode = (flags & kOptionSetDisplayMode) != 0;
    o.altEnterFullScreen = (flags & kOptionAltEnter) != 0;
    o.freezeWhenInactive = (flags & kOptionFreezeWhenInactive) != 0;
    o.everyErrorFatal = (flags & kOptionEveryErrorFatal) != 0;
    o.unsetVariablesAreErrors = (flags & kOptionUnsetVariablesAreErrors) != 0;
    o.windowColour = static_cast<uint32_t>(colour);
    o.colourDepthCode = depth;
    o.resolutionCode = resolution;
    o.frequencyCode = frequency;
    return LoadConstants(r, kConstants);
}

bool LoadOldLayout(const CChunkReader& r) {
    // Every word up to the constants must be there.
    if (!r.Has(0, kOldConstants)) return r.Fail(r.Size() & ~3u, "option word lies past the end of the chunk");
    // The single size check above covers every read below: the last word used starts at 132 and
    // ends before 140.
    const CFileRecord w = r.Payload();
    GameOptions& o = g_GameOptions;
    o.fullScreen = w.Flag(kOldFullScreen) && !g_RunnerOptions.perParse.inAWindow;
    o.newAudio = w.Flag(kOldNewAudio);
    o.showCursor = w.Flag(kOldShowCursor);
    o.windowColour = w.U32(kOldWindowColour);
    o.setDisplayMode = w.Flag(kOldSetDisplayMode);
    o.colourDepthCode = w.I32(kOldColourDepth);
    o.resolutionCode = w.I32(kOldResolution);
    o.frequencyCode = w.I32(kOldFrequency);
    o.altEnterFullScreen = w.Flag(kOldAltEnter);
    o.freezeWhenInactive = w.Flag(kOldFreezeWhenInactive);
    o.everyErrorFatal = w.Flag(kOldEveryErrorFatal);
    o.unsetVariablesAreErrors = w.Flag(kOldUnsetVariablesAreErrors);
    return LoadConstants(r, kOldConstants);
}

// options.ini values are decimal integers with the leading-number rule.
bool IniInt(const IniLookup& lookup, const char* section, const char* key, int32_t& out) {
    // An absent key leaves `out` untouched, so a caller sharing one variable between keys must
    // test the result before using it.
    const char* text = lookup(section, key);
    if (text == nullptr) return false;
    out = CommandLine_ParseInt(text);
    return true;
}
}  // namespace

bool Option_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    int32_t first = 0;
    if (!r.I32(0, first, "first option word")) return false;
    // The old layout keeps its full-screen word at offset 0, so zero or a positive value there
    // selects it. If only the constants fail to load, the options read before them stay set.
    const bool ok = first < 0 ? LoadNewLayout(r) : LoadOldLayout(r);
    // The window colour setter belongs to the window; it reads g_GameOptions.windowColour.
    return ok;
}

void Option_ReadIni(const IniLookup& lookup) {
    RunnerOptions& o = g_RunnerOptions;
    int32_t v = 0;
    if (IniInt(lookup, "Windows", "CreateTexturesOnDemand", v)) o.createTexturesOnDemand = v != 0;
    // A value outside 0 to 2 is ignored and the current method stays, whereas the sleep margin
    // below is clamped: -5 becomes 0 and 5000 becomes 3000.
    if (!o.vertexBufferMethodOverride && IniInt(lookup, "Windows", "VertexBufferMethod", v) && v >= 0 && v <= 2)
        g_VertexBufferMethod = v;
    if (!o.alternateSyncOverride && IniInt(lookup, "Windows", "AlternateSyncMethod", v)) g_AlternateSync = v != 0;
    if (!o.sleepMarginOverride && IniInt(lookup, "Windows", "SleepMargin", v))
        SleepMargin = v <= 0 ? 0 : (v > 3000 ? 3000 : v);

    // Unlike the other keys, a missing orientation key counts as true, so all four settings are
    // overwritten on each call.
    auto orientation = [&](const char* key) { return IniInt(lookup, "DEFAULT", key, v) ? v != 0 : true; };
    o.orientLandscape = orientation("OrientLandscape");
    o.orientLandscapeFlipped = orientation("OrientLandscapeFlipped");
    o.orientPortrait = orientation("OrientPortrait");
    o.orientPortraitFlipped = orientation("OrientPortraitFlipped");

    if (IniInt(lookup, "DEFAULT", "Debug", v)) {
        o.perParse.debug = v != 0;
        // Debug=0 clears the debug setting but leaves the overlay flags as they were.
        if (v != 0) o.perParse.debugOverlayFlags = 2;
    }
    if (IniInt(lookup, "DEFAULT", "Trace", v)) g_VMSettings.trace = v != 0;
    if (!o.memoryBudgetOverride && IniInt(lookup, "DEFAULT", "MemoryBudget", v)) CommandLine_SetBudget(true, v);
    if (!o.saveBudgetOverride && IniInt(lookup, "DEFAULT", "SaveBudget", v)) CommandLine_SetBudget(false, v);
    if (IniInt(lookup, "DEFAULT", "NewDebugger", v)) o.newDebugger = v != 0;
    if (const char* ip = lookup("DEFAULT", "debugIP")) {
        // Splits at the last colon: "host:6502" gives host "host" and port 6502. With "host:70000"
        // the host is taken but the earlier port stays. Any colon also turns the new debugger on,
        // even after NewDebugger=0, since this key is read later; without one, only the host
        // changes.
        const char* colon = std::strrchr(ip, ':');
        if (colon != nullptr) {
            o.debugIPHost.assign(ip, static_cast<size_t>(colon - ip));
            const int port = CommandLine_ParseInt(colon + 1);
            if (port > 0 && port <= 65535) o.debugIPPort = port;
            o.newDebugger = true;
        } else {
            o.debugIPHost = ip;
        }
        g_pRunnerLog->Output("debugIP=%s Port=%d\n", o.debugIPHost.c_str(), o.debugIPPort);
    }
}

bool Code_Constant_Prepare() {
    const auto& names = g_GameOptions.constantNames;
    const auto& values = g_GameOptions.constantValues;
    for (size_t i = 0; i < names.size(); ++i) {
        // The loader stores both lists at equal length; a name without a value would be added with
        // an empty text.
        const char* value = i < values.size() ? values[i].c_str() : "";
        if (!Constant_AddUser(names[i].c_str(), value)) return false;
    }
    return true;
}
