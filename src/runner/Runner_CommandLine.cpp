/*
 * Turns the runner's command line into settings. A text is cut into tokens by
 * CommandLine_Tokenize, unless the caller already has a token vector; CommandLine_Parse then
 * resets the per-parse settings, records the tokens as parameters and walks them once from left to
 * right, writing into g_RunnerOptions, g_VMSettings and a few globals. Tokens it does not
 * recognise wait in a file-level list until CommandLine_ReportProblems prints them, so the report
 * has to follow the parse it describes. The next parse replaces both lists.
 */
#include "runner/Runner_CommandLine.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryBudget.h"
#include "host/Host_Files.h"
#include "runner/Runner_Globals.h"

#include <climits>
#include <cstdio>
#include <cstring>

const char* const kRunnerVersion = KORVANE_VERSION;

const char* const kRunnerUsage =
    "usage: korvane-runner [options]\n"
    "       korvane-runner GAMEFILE   run GAMEFILE, given as the only argument (as a file manager\n"
    "                                 opens it); the same as -game GAMEFILE\n"
    "  -game FILE          the game file to run (default: data.win beside the runner)\n"
    "  -headless           no window, dialogs or standard output; ends after the first room\n"
    "                      creation code; errors and faults end with exit code 1\n"
    "  -output FILE        append the game's console output to FILE\n"
    "  -debugoutput FILE   append the runner log to FILE\n"
    "  -sleepmargin MS     milliseconds of each frame wait spent spinning (default 10)\n"
    "  -memorybudget MIB   memory for script data: buffers, grids, strings, arrays\n"
    "                      (default half of the machine's memory; 0: no budget)\n"
    "  -savebudget MIB     space the game's save area may take (default 1024; 0: no budget)\n"
    "  -exit FILE          the game file to run again when this game ends\n"
    "  -dialoganswers FILE answers for the game's dialogs, one a line as they open: ok,\n"
    "                      cancel, yes, no, text T, login USER<TAB>PASSWORD, file PATH\n"
    "  -dir VALUE          accepted and stored, not used\n"
    "  -debug              debug option (only before a game file is known)\n"
    "  -trace              log script calls\n"
    "  -ext                calls of extension functions return at once\n"
    "  -noerrors           no error dialogs\n"
    "  -oldexec            script code is not run\n"
    "  -noaudio            run without sound\n"
    "  -inawindow          run in a window rather than full screen\n"
    "  -record FILE        record the input into FILE\n"
    "  -playback FILE      play the input back from FILE\n"
    "  -steam              Steam on\n"
    "  -software           software vertex processing\n"
    "  -intel              Intel adapter workarounds\n"
    "  -vanillaGFX         no adapter-specific workarounds\n"
    "  -audiodebug         audio debug drawing\n"
    "  -networkdebug       dump network packets on the runner log\n"
    "  -profiledump FILE SECONDS  profiler report file and its interval\n"
    "  -multivb            one vertex-buffer list per vertex format\n"
    "  -novb               no vertex buffers\n"
    "  -compresstextures   compress textures made from PNG data\n"
    "  -manualvsync        the alternate synchronisation method\n"
    "  ztplayer:ARGS       launch arguments for the game\n"
    "  -help               print this text\n"
    "  -version            print the runner's version\n";

namespace {
std::vector<std::string> s_parameters;
std::vector<std::string> s_unknownTokens;

void AddParameter(const std::string& token) {
    // Past the limit the token is dropped from this list only; CommandLine_Parse reads its options
    // from the token vector itself.
    if (static_cast<int>(s_parameters.size()) < kMaxParameters) s_parameters.push_back(token);
}

// Zero is left out so that scanning loops stop at the terminator. Callers cast to unsigned char
// first, so bytes above 127, as in UTF-8 names, stay part of a token.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Every parse starts from the reset list: the options' own and the interpreter's -oldexec.
void ResetSettings() {
    // Extension_CallsDisabled is a reference into this record, so -ext is undone here as well.
    g_RunnerOptions.perParse = RunnerOptions::PerParse{};
    // The other settings outside perParse, such as trace and g_bHeadless, are not reset here and
    // stay on over later parses.
    g_VMSettings.newExecution = true;
}

// A string shorter than the prefix simply compares unequal, so no length check is needed before
// the call.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A lone token that names a file rather than an option or a player address.
bool IsLoneGameFile(const std::string& token) {
    return !token.empty() && token[0] != '-' && !StartsWith(token, "ztplayer:");
}
}  // namespace

void CommandLine_SetBudget(bool memory, int mebibytes) {
    if (mebibytes < 0) return;
    // Widened before the shift: 4096 MiB is 4294967296 bytes, which would not fit in 32 bits.
    const int64_t bytes = static_cast<int64_t>(mebibytes) << 20;
    if (memory)
        MemoryBudget_SetLimit(bytes);
    else
        LoadSave_SetSaveBudget(bytes);
}

// Parsing stops at the first character that is not a digit, so "12ms" gives 12, and "-" or an
// empty text gives 0.
int CommandLine_ParseInt(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once the value has passed INT_MAX + 1, further digits are skipped but still consumed, so
        // a long number cannot overflow long long. "3000000000" is kept as it is and clamped
        // below; "-2147483648" still comes out exactly as INT_MIN.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The returned position is that of the separator or terminator that ended the token; the next call
// skips the separator itself. Passing the result back as pos therefore walks the whole text.
size_t CommandLine_NextToken(const char* text, size_t pos, std::string& token) {
    token.clear();
    if (text == nullptr) return pos;
    while (text[pos] != '\0' && IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
    if (text[pos] == '\0') return pos;
    bool quoted = false;
    for (; text[pos] != '\0'; ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '"') {
            // Quotes may open and close inside a token: a"b c"d gives the single token ab cd. A
            // quote left open runs to the end of the text.
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        token.push_back(static_cast<char>(c));
    }
    return pos;
}

std::vector<std::string> CommandLine_Tokenize(const char* text) {
    std::vector<std::string> tokens;
    if (text == nullptr) return tokens;
    size_t pos = 0;
    std::string token;
    for (;;) {
        // A token of only quotes ("") is an empty token, not the end of the text.
        size_t start = pos;
        while (text[start] != '\0' && IsSeparator(static_cast<unsigned char>(text[start]))) ++start;
        if (text[start] == '\0') break;
        // At least one byte that is no separator lies ahead here, so each call moves pos forward
        // and the loop ends.
        pos = CommandLine_NextToken(text, pos, token);
        tokens.push_back(token);
    }
    return tokens;
}

// Looks only at the tokens it is given and touches no settings, so it does not depend on
// CommandLine_Parse having run.
bool CommandLine_HasHeadless(const std::vector<std::string>& tokens) {
    for (const std::string& t : tokens)
        if (t == "-headless") return true;
    return false;
}

void CommandLine_Parse(const std::vector<std::string>& tokens) {
    ResetSettings();
    // Emptying the list also ends the life of the pointers CommandLine_Parameter handed out
    // before.
    s_parameters.clear();
    s_unknownTokens.clear();
    for (const std::string& t : tokens) AddParameter(t);

    const size_t count = tokens.size();
    // A game file given as the only argument, as a file manager or a desktop entry passes it.
    if (count == 2 && IsLoneGameFile(tokens[1])) {
        g_RunnerOptions.gameFile = tokens[1];
        // No option is read on this path; the settings keep their reset or earlier values, and the
        // token is not reported as unknown.
        return;
    }
    // The value of an option that takes one: the next token, or empty when there is none.
    auto value = [&](size_t& i) -> std::string { return i + 1 < count ? tokens[++i] : std::string(); };

    // Starts at 1 because tokens[0] is the program's path. value() moves i on to the token it
    // takes, so the loop does not read an option's value as an option of its own.
    for (size_t i = 1; i < count; ++i) {
        // Bound to the element, not to the index, so t still names the option after value() has
        // advanced i.
        const std::string& t = tokens[i];
        if (t == "-debug") {
            // The order matters: "-debug -game a.win" turns debugging on, "-game a.win -debug"
            // does not. A game file kept from an earlier parse blocks it too.
            if (g_RunnerOptions.gameFile.empty()) {
                g_RunnerOptions.perParse.debug = true;
                g_RunnerOptions.perParse.debugOverlayFlags = 2;
            }
        } else if (t == "-trace") {
            g_VMSettings.trace = true;
        } else if (t == "-ext") {
            Extension_CallsDisabled = true;
        } else if (t == "-noerrors") {
            g_RunnerOptions.noErrors = true;
        } else if (t == "-oldexec") {
            g_VMSettings.newExecution = false;
        } else if (t == "-noaudio") {
            g_RunnerOptions.perParse.audioDisabled = true;
        } else if (t == "-inawindow") {
            g_RunnerOptions.perParse.inAWindow = true;
        } else if (t == "-game") {
            // A missing value is stored as the empty text, which stands for no game file.
            g_RunnerOptions.gameFile = value(i);
        } else if (t == "-dialoganswers") {
            g_RunnerOptions.dialogAnswersFile = value(i);
        } else if (t == "-exit") {
            g_RunnerOptions.returnGame = value(i);
        } else if (t == "-dir") {
            g_RunnerOptions.dir = value(i);
        } else if (t == "-record") {
            g_RunnerOptions.perParse.inputRecordMode |= kInputRecordFlag;
            // Both modes share one file name, so the later of the two options decides it while
            // both flags stay set.
            g_RunnerOptions.inputRecordFile = value(i);
        } else if (t == "-playback") {
            g_RunnerOptions.perParse.inputRecordMode |= kInputPlaybackFlag;
            g_RunnerOptions.inputRecordFile = value(i);
        } else if (t == "-steam") {
            g_RunnerOptions.steam = true;
        } else if (t == "-software") {
            g_RunnerOptions.softwareVertexProcessing = true;
        } else if (t == "-intel") {
            g_RunnerOptions.intelWorkarounds = true;
        } else if (t == "-audiodebug") {
            // Added with or, so that "-debug -audiodebug" keeps the frame-rate flag: 2 | 0x10
            // gives 0x12.
            g_RunnerOptions.perParse.debugOverlayFlags |= 0x10;
        } else if (t == "-networkdebug") {
            Network_DebugDump = true;
        } else if (t == "-vanillaGFX") {
            g_RunnerOptions.vanillaGFX = true;
        } else if (t == "-output") {
            g_OutputFileName = value(i);
        } else if (t == "-debugoutput") {
            g_DebugOutputFileName = value(i);
        } else if (t == "-headless") {
            g_bHeadless = true;
        } else if (t == "-profiledump") {
            g_RunnerOptions.profileDumpFile = value(i);
            // The second value() call takes the token after the file name, so the two reads must
            // stay in this order. When the seconds are missing, the empty text parses to 0.
            g_RunnerOptions.profileDumpInterval = CommandLine_ParseInt(value(i).c_str());
        } else if (StartsWith(t, "ztplayer:")) {
            std::string args = StartsWith(t, "ztplayer://") ? t.substr(11) : t.substr(9);
            if (!args.empty() && args.back() == '/') args.pop_back();
            g_RunnerOptions.launchArguments = args;
            // Set apart from the text because a bare "ztplayer:" is given and yet leaves the
            // arguments empty.
            g_RunnerOptions.launchArgumentsGiven = true;
        } else if (t == "-sleepmargin") {
            // A negative margin would make the timer sleep past the frame's due time; a huge one
            // would overflow the microsecond arithmetic. Keep it within one frame wait at most.
            int ms = CommandLine_ParseInt(value(i).c_str());
            // For example -5 becomes 0 and 5000 becomes 3000.
            SleepMargin = ms < 0 ? 0 : (ms > 3000 ? 3000 : ms);
            g_RunnerOptions.sleepMarginOverride = true;
        } else if (t == "-memorybudget" || t == "-savebudget") {
            const bool memory = t == "-memorybudget";
            // A missing or non-numeric value parses to 0 and so turns the budget off, while a
            // negative one leaves the budget as it was.
            CommandLine_SetBudget(memory, CommandLine_ParseInt(value(i).c_str()));
            (memory ? g_RunnerOptions.memoryBudgetOverride : g_RunnerOptions.saveBudgetOverride) = true;
        } else if (t == "-multivb") {
            g_VertexBufferMethod = 1;
            g_RunnerOptions.vertexBufferMethodOverride = true;
        } else if (t == "-novb") {
            // Overwrites what an earlier -multivb stored; of the two options the later one wins.
            g_VertexBufferMethod = 2;
            g_RunnerOptions.vertexBufferMethodOverride = true;
        } else if (t == "-compresstextures") {
            g_RunnerOptions.compressTextures = true;
        } else if (t == "-manualvsync") {
            g_AlternateSync = true;
            g_RunnerOptions.alternateSyncOverride = true;
        } else if (t == "-help" || t == "--help" || t == "-h") {
            g_RunnerOptions.perParse.showUsage = true;
        } else {
            // Kept rather than printed at once, so that parsing itself writes nothing to standard
            // error.
            s_unknownTokens.push_back(t);
        }
    }
}


void CommandLine_ReportProblems() {
    for (const std::string& t : s_unknownTokens) {
        // The empty test comes first because a quoted empty argument is a token without a first
        // character; it falls to the second message.
        if (!t.empty() && t[0] == '-')
            std::fprintf(stderr, "korvane-runner: unknown option %s (ignored; -help lists the options)\n", t.c_str());
        else
            std::fprintf(stderr, "korvane-runner: %s is not an option (ignored; give the game file with -game FILE)\n",
                         t.c_str());
    }
    // Holds pointers to the names, so the check sees the file names as they stand when the report
    // runs.
    const std::pair<const char*, const std::string*> files[] = {{"-output", &g_OutputFileName},
                                                                {"-debugoutput", &g_DebugOutputFileName}};
    for (const auto& [option, name] : files) {
        if (name->empty()) continue;
        // An empty answer means there is nothing to report for this file.
        const std::string why = Host_File_AppendProblem(name->c_str());
        if (!why.empty())
            std::fprintf(stderr, "korvane-runner: %s %s cannot be written (%s); its lines are lost\n", option,
                         name->c_str(), why.c_str());
    }
    std::fflush(stderr);
}

int CommandLine_ParameterCount() { return static_cast<int>(s_parameters.size()); }

// The result points into the parameter list and is valid until the next CommandLine_Parse; a
// caller that needs it longer has to copy it.
const char* CommandLine_Parameter(int index) {
    if (index < 0 || index >= static_cast<int>(s_parameters.size())) return "";
    return s_parameters[static_cast<size_t>(index)].c_str();
}
