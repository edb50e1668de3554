/*
 * Turns the text of a game description into a filled CGameBuilder. GameDesc_Parse walks the lines
 * through one CDescReader, splits each into words and writes simple settings straight into the
 * builder, while variables, scripts, room order, code lines, objects and rooms are gathered in a
 * DescParse. Only after the last line does Finish resolve names, so a line may refer to something
 * declared further down. Block directives read on from the same reader and leave it behind their
 * closing line. A failure stops the work with a reason, and the builder keeps what was already put
 * in it.
 */
#include "GameDesc.h"

#include "Assembler.h"
#include "EngineNames.h"
#include "GameBuilder_Audio.h"
#include "GameBuilder_Graphics.h"
#include "GameBuilder_Code.h"
#include "GameBuilder_Motion.h"
#include "GameBuilder_Extensions.h"
#include "GameBuilder_Shaders.h"
#include "GameDesc_Model.h"
#include "GameBuilder_Debug.h"
#include "Tool_Progress.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

extern const char kGameDescReference[];

namespace {
// A function-local static is built on first use, so directives can be registered before this
// source's other static objects exist. GameDesc_AddDirective fills the map and GameDesc_Parse
// searches it last.
std::map<std::string, GameDescDirective>& ExtraDirectives() {
    static std::map<std::string, GameDescDirective> directives;
    return directives;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digit pairs (spaces between them allowed) to bytes; false with a reason.
bool HexBytes(const std::string& hex, std::string& out, std::string& why) {
    // Blanks go first and pairs are formed afterwards, so "4A 6F" and "4 A6 F" both give the bytes
    // 0x4A 0x6F. Only the space character is dropped; a tab counts as a non-hex digit.
    std::string digits;
    for (char ch : hex)
        if (ch != ' ') digits.push_back(ch);
    if (digits.size() % 2 != 0) {
        why = "hex needs pairs of digits";
        return false;
    }
    for (size_t k = 0; k < digits.size(); k += 2) {
        const int hi = HexDigit(digits[k]), lo = HexDigit(digits[k + 1]);
        if (hi < 0 || lo < 0) {
            why = "hex holds a non-hex digit";
            return false;
        }
        // Bytes are appended to whatever `out` already holds, and those before a bad pair stay
        // there on failure, so callers pass an empty string and drop it on false.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// The names the `option` directive accepts. Each stands for a single bit of the option flags, so
// one can be switched without touching the others; a name absent here is refused as unknown.
const std::map<std::string, uint64_t>& OptionBits() {
    static const std::map<std::string, uint64_t> bits = {
        {"fullscreen", 0x1},          {"new_audio", 0x4},     {"show_cursor", 0x10},
        {"set_display_mode", 0x80},   {"alt_enter", 0x200},   {"freeze_when_inactive", 0x8000},
        {"errors_fatal", 0x200000},   {"unset_variables_are_errors", 0x400000},
    };
    return bits;
}
}  // namespace

CDescReader::CDescReader(const std::string& text) {
    size_t start = 0;
    // The test is <= so that the text after the last line break counts as a line even when empty:
    // "a\n" gives "a" and "", and an empty text gives one empty line. When no break is left, `end`
    // is the text size, `start` becomes one more and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Dropping the carriage return here lets every later reader compare whole lines, such as
        // the bare "end" of a file block, in texts with either kind of line break.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        start = end + 1;
    }
}

bool CDescReader::NextLine(std::string& line) {
    if (m_next >= m_lines.size()) return false;
    line = m_lines[m_next++];
    // m_next has already moved on, so as a count from 1 it is the number of the line just handed
    // out. At the end of the text m_line keeps the last line's number.
    m_line = static_cast<int>(m_next);
    return true;
}

// Feeds the non-empty lines of a block to `onLine` until a line whose first word is "end"; further
// words on that line are ignored. `error` must not be null, since it is written without a test.
// Only reasons from `onLine` get the line number put in front here.
bool GameDesc_ReadBlock(CDescReader& reader, const char* what, std::string* error,
                        const std::function<bool(const std::vector<std::string>& words, std::string& why)>& onLine) {
    std::string line;
    std::vector<std::string> w;
    while (reader.NextLine(line)) {
        if (!GameDesc_SplitLine(line, w, error)) return false;
        if (w.empty()) continue;
        if (w[0] == "end") return true;
        std::string why;
        if (!onLine(w, why)) {
            *error = "line " + std::to_string(reader.LineNumber()) + ": " + why;
            return false;
        }
    }
    *error = std::string("block of ") + what + " without \"end\"";
    return false;
}

// On failure `words` holds the words completed before the open quote. An empty pair of quotes
// still yields a word, an empty one, which lets a directive take an empty text as its argument.
bool GameDesc_SplitLine(const std::string& line, std::vector<std::string>& words, std::string* error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word would begin, so a # inside a word or inside quotes is kept: a#b
        // is one word, while a #b is the word a and a comment.
        if (c == '#') break;
        // A word runs to the next blank outside quotes; a quoted part (escapes resolved) may hold
        // blanks, so caption="Two words" is one word.
        std::string w;
        bool quoted = false;
        while (i < line.size()) {
            char d = line[i];
            if (!quoted && (d == ' ' || d == '\t' || d == '\r')) break;
            ++i;
            if (d == '"') {
                quoted = !quoted;
                continue;
            }
            if (quoted && d == '\\' && i < line.size()) {
                const char e = line[i++];
                // Any character other than n, t and 0 stands for itself after a backslash, which
                // is how a quote or a backslash gets into quoted text. Outside quotes a backslash
                // is an ordinary character.
                d = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
            }
            w.push_back(d);
        }
        if (quoted) {
            if (error != nullptr) *error = "unterminated text";
            return false;
        }
        words.push_back(w);
    }
    return true;
}

// Reads a whole word as a decimal or 0x number with an optional sign; a leading 0 does not mean
// octal, so 010 is ten. Anything left over after the digits makes it fail, and `out` is then
// unchanged, which lets callers try the word as a name instead.
bool GameDesc_Number(const std::string& word, int64_t& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const char* s = word.c_str();
    const bool negative = s[0] == '-';
    const char* digits = (s[0] == '-' || s[0] == '+') ? s + 1 : s;
    uint64_t v = 0;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const char* first = hex ? digits + 2 : digits;
    // strtoull would itself skip blanks and take a sign, so "- 5" or "+-5" would get through
    // without this test. A letter passes it, but in base 10 strtoull then consumes nothing and the
    // `end == first` test refuses the word.
    if (!std::isxdigit(static_cast<unsigned char>(first[0]))) return false;
    v = std::strtoull(first, &end, hex ? 16 : 10);
    if (errno != 0 || end == first || *end != '\0') return false;
    // The full unsigned 64-bit range is read and then stored as signed, so 0xFFFFFFFFFFFFFFFF
    // arrives as -1. Casting back to uint64_t, as feature_bits and option_flags do, restores the
    // same bits.
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// Registering a name again replaces its handler. The directives built into GameDesc_Parse are
// compared first, so a handler registered under one of their names is not reached.
void GameDesc_AddDirective(const std::string& name, GameDescDirective handler) {
    ExtraDirectives()[name] = std::move(handler);
}


const char* GameDesc_Reference() { return kGameDescReference; }

std::string DescError(int line, const std::string& reason) { return "line " + std::to_string(line) + ": " + reason; }

bool DescNumberOrConstant(const std::string& word, int64_t& value) {
    if (GameDesc_Number(word, value)) return true;
    double d = 0;
    // A constant counts only when it is a whole number. The bound of 9.0e18 lies just below the
    // int64_t limit of about 9.22e18, so the cast below is defined; infinity fails that bound, and
    // NaN fails the comparison with its own truncation.
    if (!EngineNames_Constant(word, d) || std::trunc(d) != d || std::fabs(d) > 9.0e18) return false;
    value = static_cast<int64_t>(d);
    return true;
}

namespace {

// A declared variable with the line it came from, for error texts. While slotGiven is false,
// variable.index has no meaning until AllocateSlots sets it.
struct DescVariable {
    CodeVariableDesc variable;
    bool slotGiven = false;
    int line = 0;
};

// One script slot. An empty script name marks a slot left empty on purpose; it stays in the list
// because a script's number is its position.
struct DescScript {
    CodeScriptDesc script;
    int line = 0;
};

// Everything a description declares beyond the header, gathered before names are resolved.
struct DescParse {
    DescGame game;
    std::vector<DescVariable> variables;
    std::vector<DescScript> scripts;
    std::vector<DescName> roomOrder;
    // Zero means that no room_order line was seen, since lines count from 1. This tells a missing
    // line apart from one that names no room.
    int roomOrderLine = 0;
    // Off: calls and variables go into the file as written, and object, room and code numbers
    // are not held against the description (games made to test how the runner takes such files).
    bool checks = true;
};

// The words a directive takes after its name: how many at least and at most, and their form.
struct Form {
    const char* name;
    // Both counts leave out the directive's own name, so they are compared with w.size() - 1.
    size_t least, most;
    const char* words;
};
// GameDesc_Parse checks word counts against this table before it runs a directive, and the
// branches there take the presence of their words from it. A directive without a row, such as
// chunk or room_order, must check its own words.
const Form kForms[] = {
    {"format", 1, 1, "VERSION"},          {"header_tag", 1, 1, "GEN8|GEN7|GENL"}, {"name", 1, 1, "TEXT"},
    {"display_name", 1, 1, "TEXT"},       {"config", 1, 1, "TEXT"},               {"overlay", 1, 1, "TEXT"},
    {"window", 2, 2, "WIDTH HEIGHT"},     {"game_id", 1, 1, "N"},                 {"last_instance_id", 1, 1, "N"},
    {"last_tile_id", 1, 1, "N"},          {"steam_app_id", 1, 1, "N"},            {"feature_bits", 1, 1, "N"},
    {"flags", 1, 1, "N"},                 {"debugger_port", 1, 1, "N"},           {"debugger", 1, 1, "on|off"},
    {"options_layout", 1, 1, "new|old"},  {"options_version", 1, 1, "N"},         {"option", 2, 2, "NAME on|off"},
    {"option_flags", 1, 1, "N"},          {"window_colour", 1, 1, "COLOUR"},      {"display_mode", 3, 3, "DEPTH RES FREQ"},
    {"constant", 2, 2, "NAME VALUE"},     {"string", 1, 1, "TEXT"},               {"omit", 1, 1, "GEN8|OPTN|STRG"},
    {"chunk_order", 1, 2, "table | shuffle SEED"}, {"file", 1, 3, "NAME [TEXT | hex BYTES]"},
    {"variable", 2, 3, "global|instance|local NAME [slot=N]"}, {"script", 1, 2, "NAME CODE_ENTRY"},
    {"code", 0, 0, ""},                   {"objects", 0, 0, ""},                  {"rooms", 0, 0, ""},
    {"checks", 1, 1, "on|off"},
};

// Declares a variable: "variable KIND NAME [slot=N]".
bool ReadVariable(DescParse& p, const std::vector<std::string>& w, int line, std::string& why) {
    DescVariable v;
    v.line = line;
    if (w[1] != "global" && w[1] != "instance" && w[1] != "local") {
        why = "variable needs global, instance or local, then a name, not " + w[1];
        return false;
    }
    // This number is also the key by which AllocateSlots separates the variables, so each kind has
    // its own run of slots.
    v.variable.kind = w[1] == "global" ? -5 : w[1] == "instance" ? -1 : -7;
    v.variable.name = w[2];
    if (w.size() == 4) {
        int64_t slot = 0;
        if (w[3].compare(0, 5, "slot=") != 0) {
            why = "variable: " + w[3] + " after the name would be the variable's slot, not its starting value: write slot=" +
                  w[3] + " to choose the slot, or leave it out (slots are given in order); set starting values in code";
            return false;
        }
        if (!GameDesc_Number(w[3].substr(5), slot) || slot < 0 || slot > 0xFFFFFF) {
            why = "slot= needs a number 0 to 16777215";
            return false;
        }
        v.variable.index = static_cast<int32_t>(slot);
        v.slotGiven = true;
    }
    // Names are compared across all kinds: a global and an instance variable cannot share a name,
    // even though their slots would not clash.
    for (const DescVariable& other : p.variables)
        if (other.variable.name == v.variable.name) {
            why = "variable " + v.variable.name + " is declared twice (first at line " + std::to_string(other.line) + ")";
            return false;
        }
    p.variables.push_back(v);
    return true;
}

// Gives every variable without slot= the lowest slot of its kind that no other one holds.
bool AllocateSlots(std::vector<DescVariable>& variables, std::string& error) {
    // Two passes: the slots asked for are reserved first, so that a later line with slot= is not
    // beaten to its slot by an earlier line without one. For the globals a slot=1, b and c, b gets
    // 0 and c gets 2. The map points into `variables`, which must not grow here.
    std::map<std::pair<int32_t, int32_t>, const DescVariable*> taken;
    for (const DescVariable& v : variables) {
        if (!v.slotGiven) continue;
        auto [it, added] = taken.emplace(std::make_pair(v.variable.kind, v.variable.index), &v);
        if (!added) {
            error = DescError(v.line, "slot " + std::to_string(v.variable.index) + " is taken by " +
                                          it->second->variable.name + " (line " + std::to_string(it->second->line) + ")");
            return false;
        }
    }
    std::map<int32_t, int32_t> next;
    for (DescVariable& v : variables) {
        if (v.slotGiven) continue;
        // A reference to the search position of this kind. It is not advanced after a slot is
        // given out; the next variable of the kind finds that slot in `taken` and steps past it,
        // so the search does not restart from 0.
        int32_t& slot = next[v.variable.kind];
        while (taken.count({v.variable.kind, slot}) != 0) ++slot;
        v.variable.index = slot;
        taken[{v.variable.kind, slot}] = &v;
    }
    return true;
}

// The entry names of the code lines, in order, with their lines (".code NAME", after labels).
std::vector<std::pair<std::string, int>> CodeEntries(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int>> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> w;
        // Cuts the line at the first semicolon, so a .code inside a comment makes no entry.
        // Without a semicolon find returns npos and substr keeps the whole line.
        std::string l = lines[i].substr(0, lines[i].find(';'));
        size_t at = 0;
        while (at < l.size()) {
            while (at < l.size() && std::isspace(static_cast<unsigned char>(l[at]))) ++at;
            size_t end = at;
            while (end < l.size() && !std::isspace(static_cast<unsigned char>(l[end]))) ++end;
            if (end > at) w.push_back(l.substr(at, end - at));
            at = end;
        }
        size_t k = 0;
        while (k < w.size() && w[k].size() > 1 && w[k].back() == ':') ++k;
        // Leading words that end in a colon have been skipped as labels, so "start: .code main"
        // gives main. The reported line is i + 1, which matches the description because its code
        // lines are stored at their own line positions.
        if (k + 1 < w.size() && w[k] == ".code") entries.emplace_back(w[k + 1], static_cast<int>(i) + 1);
    }
    return entries;
}

// Resolves every name and adds the code, object and room chunks and the room order.
bool Finish(DescParse& p, CGameBuilder& b, std::string* listing, std::string& error) {
    DescNames names;
    // An object's or room's number is its position in the order of declaration, and that number is
    // what a name resolves to from here on.
    for (size_t i = 0; i < p.game.objects.size(); ++i) names.objects[p.game.objects[i].object.name] = static_cast<int32_t>(i);
    for (size_t i = 0; i < p.game.rooms.size(); ++i) names.rooms[p.game.rooms[i].room.name] = static_cast<int32_t>(i);
    for (size_t i = 0; i < p.scripts.size(); ++i) {
        const std::string& name = p.scripts[i].script.name;
        // An empty slot gets no name but still uses up its number: after the lines "script a x",
        // "script -" and "script b y", b is script 2.
        if (name.empty()) continue;
        if (names.scripts.count(name) != 0) {
            error = DescError(p.scripts[i].line, "script " + name + " is defined twice");
            return false;
        }
        names.scripts[name] = static_cast<int32_t>(i);
    }
    names.hasCode = p.game.codeLine != 0;
    names.checkNumbers = p.checks;
    if (names.hasCode) {
        const auto entries = CodeEntries(p.game.codeLines);
        // emplace keeps the first entry when a name occurs twice, so the name stands for the lower
        // number.
        for (size_t i = 0; i < entries.size(); ++i) names.entries.emplace(entries[i].first, static_cast<int32_t>(i));
    }
    for (const DescScript& s : p.scripts) {
        // This holds even with checks off: a named script must point at an entry of the code
        // block.
        if (!s.script.name.empty() && names.entries.count(s.script.code) == 0) {
            error = DescError(s.line, "script " + s.script.name + " names no code entry " + s.script.code +
                                          (names.hasCode ? "" : " (the description has no code block)"));
            return false;
        }
    }
    // Declared outside the code branch because the debug file is built from the assembled code and
    // its text only after the objects and rooms are in place.
    AsmOutput assembledCode;
    std::string codeText;
    if (names.hasCode) {
        if (!AllocateSlots(p.variables, error)) return false;
        GameCodeDesc code;
        // Blank filler lines are joined in as well, so line n of the assembly text is line n of
        // the description.
        for (const std::string& l : p.game.codeLines) code.assembly += l + "\n";
        for (const DescVariable& v : p.variables) code.variables.push_back(v.variable);
        for (const DescScript& s : p.scripts) code.scripts.push_back(s.script);
        code.checkNames = p.checks;
        code.extensionFunctions = b.ExtensionFunctions();
        // Objects, rooms, scripts and resources stand for their indices in code, before the
        // runner's constants; a name two of them share stands for neither.
        std::map<std::string, std::string> owner;
        // The first owner of a name defines the constant. Each later one is added to the text of
        // its claimants: a script 0 and an object 3 both called door give "script 0 and object 3",
        // and a third would be appended to that.
        auto add = [&](const std::string& name, const std::string& kind, int32_t index) {
            const std::string what = kind + " " + std::to_string(index);
            auto [it, added] = owner.emplace(name, what);
            if (added) {
                code.constants[name] = index;
                return;
            }
            std::string& both = code.ambiguous[name];
            both = (both.empty() ? it->second : both) + " and " + what;
        };
        for (const auto& [name, index] : names.scripts) add(name, "script", index);
        for (const auto& [name, index] : names.rooms) add(name, "room", index);
        for (const auto& [name, index] : names.objects) add(name, "object", index);
        for (const CGameBuilder::ResourceName& r : b.ResourceNames()) add(r.name, r.kind, r.index);
        // The first owner's constant is still set at this point, and it has to go, or a shared
        // name would quietly mean whichever kind was added first.
        for (const auto& [name, both] : code.ambiguous) code.constants.erase(name);
        AsmOutput& assembled = assembledCode;
        Progress_Step("assembling the code");
        if (!GameBuilder_AddCode(b, code, &error, &assembled)) return false;
        codeText = code.assembly;
        if (listing != nullptr) *listing = Asm_Listing(assembled, code.assembly);
    } else if (!p.variables.empty() && p.checks) {
        // Slots are given out only along with code, so a variable without a code block is refused
        // here; with checks off it is passed over.
        error = DescError(p.variables[0].line, "variable " + p.variables[0].variable.name +
                                                   " is declared but the description has no code block");
        return false;
    }
    Progress_Step("building the objects and rooms");
    if (!DescWorld_Build(p.game, names, b, error)) return false;
    // A game that asks for the remote debugger gets its debug-information file.
    if (names.hasCode && b.header.debuggerDisabled == 0)
        b.SetDebugFile(GameBuilder_BuildDebugFile(assembledCode, codeText, b.InstanceNames()));

    if (p.roomOrderLine != 0) {
        b.header.roomOrder.clear();
        // A count of -1 switches the range test off, either because the description has no rooms
        // block to measure against or because checks are off. Numbers then go into the order as
        // written.
        const int64_t count = p.game.roomsLine != 0 && p.checks ? static_cast<int64_t>(p.game.rooms.size()) : -1;
        for (const DescName& r : p.roomOrder) {
            int64_t v = 0;
            if (GameDesc_Number(r.word, v) && count >= 0 && (v < 0 || v >= count)) {
                error = DescError(r.line, "room_order: no room " + r.word + " (the description has " +
                                              std::to_string(count) + ")");
                return false;
            }
            // A word that reads as a number is taken as a room index before names are tried, so a
            // room whose name is all digits can be listed only by its index.
            if (GameDesc_Number(r.word, v)) {
                b.header.roomOrder.push_back(static_cast<int32_t>(v));
                continue;
            }
            auto it = names.rooms.find(r.word);
            if (it == names.rooms.end()) {
                error = DescError(r.line, "room_order: unknown room " + r.word);
                return false;
            }
            b.header.roomOrder.push_back(it->second);
        }
        // An empty room_order passes only when there is no rooms block. This and the missing-line
        // error below do not depend on the checks setting.
        if (p.game.roomsLine != 0 && p.roomOrder.empty()) {
            error = DescError(p.roomOrderLine, "room_order names no room: the first one it names starts the game");
            return false;
        }
    } else if (p.game.roomsLine != 0 && !p.game.rooms.empty()) {
        error = DescError(p.game.roomsLine, "the game has rooms but no room_order line: add room_order " +
                                                p.game.rooms[0].room.name + " (the rooms in order; the first starts the game)");
        return false;
    }
    return true;
}

}  // namespace

bool GameDesc_Parse(const std::string& text, CGameBuilder& b, std::string* error, std::string* listing) {
    // The handlers must be registered before the first line is read, since a directive not found
    // in the map is an error.
    GameDesc_AddAudioDirectives();
    GameDesc_AddGraphicsDirectives();
    GameDesc_AddMotionDirectives();
    GameDesc_AddShaderDirectives();
    GameDesc_AddExtensionDirectives();
    CDescReader reader(text);
    DescParse p;
    std::string line;
    std::vector<std::string> w;
    std::string why;
    // For reasons without a position: it adds the reader's current line. failWith below is for
    // texts that already name their line, which would otherwise carry two numbers.
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = DescError(reader.LineNumber(), reason);
        return false;
    };
    auto failWith = [&](const std::string& full) {
        if (error != nullptr) *error = full;
        return false;
    };
    while (reader.NextLine(line)) {
        Progress_Step("reading the description: line", static_cast<size_t>(reader.LineNumber()), reader.LineCount());
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        const std::string& d = w[0];
        for (const Form& f : kForms) {
            if (d != f.name) continue;
            const size_t least = f.least, most = f.most;
            if (w.size() - 1 < least) return fail(d + " needs " + f.words);
            if (w.size() - 1 > most)
                return fail(d + (most == 0 ? " takes nothing" : std::string(" takes ") + f.words) + ": unexpected " +
                            w[most + 1]);
        }
        auto number = [&](size_t i, int64_t& v) { return i < w.size() && GameDesc_Number(w[i], v); };
        auto arg = [&](size_t i) -> const std::string* { return i < w.size() ? &w[i] : nullptr; };
        int64_t v = 0, v2 = 0, v3 = 0;
        GameHeaderDesc& h = b.header;
        GameOptionsDesc& o = b.options;

        if (d == "format") {
            if (!number(1, v) || v < 0 || v > 255) return fail("format needs a version 0 to 255");
            h.version = static_cast<uint8_t>(v);
        } else if (d == "header_tag") {
            if (*arg(1) != "GEN8" && *arg(1) != "GEN7" && *arg(1) != "GENL") return fail("header_tag is GEN8, GEN7 or GENL");
            h.tag = *arg(1);
        } else if (d == "name" || d == "display_name" || d == "config" || d == "overlay") {
            (d == "name" ? h.gameName : d == "display_name" ? h.displayName : d == "config" ? h.configName
                                                                                              : h.overlayName) = *arg(1);
        } else if (d == "window") {
            if (!number(1, v) || !number(2, v2)) return fail("window needs a width and a height");
            h.windowWidth = static_cast<int32_t>(v);
            h.windowHeight = static_cast<int32_t>(v2);
        } else if (d == "game_id" || d == "last_instance_id" || d == "last_tile_id" || d == "steam_app_id" ||
                   d == "feature_bits" || d == "flags" || d == "debugger_port") {
            if (!number(1, v)) return fail(d + " needs a number");
            if (d == "game_id") h.gameId = static_cast<int32_t>(v);
            if (d == "last_instance_id") h.lastInstanceId = static_cast<int32_t>(v);
            if (d == "last_tile_id") h.lastTileId = static_cast<int32_t>(v);
            if (d == "steam_app_id") h.steamAppId = static_cast<uint32_t>(v);
            if (d == "feature_bits") h.featureBits = static_cast<uint64_t>(v);
            if (d == "flags") h.flags = static_cast<uint32_t>(v);
            if (d == "debugger_port") h.debuggerPort = static_cast<int32_t>(v);
        } else if (d == "debugger") {
            if (*arg(1) != "on" && *arg(1) != "off") return fail("debugger is on or off");
            // The header field has the opposite sense, so "on" stores 0. With a code block
            // present, that 0 also makes Finish build the debug-information file.
            h.debuggerDisabled = *arg(1) == "on" ? 0 : 1;
        } else if (d == "room_order") {
            // A later room_order line replaces an earlier one instead of adding to it. The words
            // stay unresolved because the rooms may come further down.
            p.roomOrder.clear();
            p.roomOrderLine = reader.LineNumber();
            for (size_t i = 1; i < w.size(); ++i) p.roomOrder.push_back({w[i], reader.LineNumber()});
        } else if (d == "options_layout") {
            if (*arg(1) != "new" && *arg(1) != "old") return fail("options_layout is new or old");
            o.oldLayout = *arg(1) == "old";
        } else if (d == "options_version") {
            if (!number(1, v)) return fail("options_version needs a number");
            o.layoutVersion = static_cast<int32_t>(v);
        } else if (d == "option") {
            auto it = OptionBits().find(*arg(1));
            if (it == OptionBits().end()) return fail("unknown option " + *arg(1));
            if (*arg(2) != "on" && *arg(2) != "off") return fail("option needs on or off");
            if (*arg(2) == "on")
                o.flags |= it->second;
            else
                o.flags &= ~it->second;
        } else if (d == "option_flags") {
            if (!number(1, v)) return fail("option_flags needs a number");
            // Replaces the whole set of flags, so `option` lines take effect on top of it only
            // when they come after this line.
            o.flags = static_cast<uint64_t>(v);
        } else if (d == "window_colour") {
            if (!DescNumberOrConstant(*arg(1), v)) return fail("window_colour needs a number or a colour (c_black)");
            o.windowColour = static_cast<uint32_t>(v);
        } else if (d == "display_mode") {
            if (!number(1, v) || !number(2, v2) || !number(3, v3)) return fail("display_mode needs three codes");
            o.colourDepthCode = static_cast<int32_t>(v);
            o.resolutionCode = static_cast<int32_t>(v2);
            o.frequencyCode = static_cast<int32_t>(v3);
        } else if (d == "constant") {
            o.constants.emplace_back(*arg(1), *arg(2));
        } else if (d == "string") {
            b.AddString(*arg(1));
        } else if (d == "chunk") {
            if (!arg(1) || arg(1)->size() != 4) return fail("chunk needs a four-letter tag");
            CChunkBuilder& c = b.AddChunk(*arg(1));
            // After the tag come pairs of a kind and a value, appended in order: "hex 0102 zeros
            // 2" adds the bytes 01 02 00 00. The chunk has been added to the builder before its
            // parts are checked.
            for (size_t i = 2; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return fail("chunk: " + w[i] + " needs a value");
                if (w[i] == "hex") {
                    std::string bytes;
                    if (!HexBytes(w[i + 1], bytes, why)) return fail(why);
                    c.Bytes(bytes.data(), bytes.size());
                } else if (w[i] == "zeros") {
                    if (!number(i + 1, v) || v < 0 || v > (1 << 30)) return fail("zeros needs a count");
                    c.Zeros(static_cast<size_t>(v));
                } else {
                    return fail("chunk: unknown part " + w[i]);
                }
            }
        } else if (d == "chunk_order") {
            if (*arg(1) == "table" && w.size() == 2) {
                b.shuffleSeed = 0;
                // Seed and table order are set together, so the last chunk_order line wins. A
                // shuffle seed of 0 is refused because 0 is the value stored for table order.
                b.tableOrder = true;
            } else if (*arg(1) == "shuffle" && w.size() == 3 && number(2, v) && v != 0) {
                b.shuffleSeed = static_cast<uint64_t>(v);
                b.tableOrder = false;
            } else {
                return fail("chunk_order is table, or shuffle and a seed other than 0");
            }
        } else if (d == "file") {
            std::string contents;
            if (w.size() == 2) {
                // The lines up to "end", each with its line break.
                std::string text;
                bool ended = false;
                const int start = reader.LineNumber();
                while (reader.NextLine(text)) {
                    // The closing line must be exactly "end". One with blanks around it is file
                    // content, as are # and quotes, since these lines are not split into words.
                    if (text == "end") {
                        ended = true;
                        break;
                    }
                    contents += text + "\n";
                }
                if (!ended) return failWith(DescError(start, "file block without \"end\""));
            } else if (w.size() == 3) {
                contents = w[2];
            } else if (w[2] == "hex") {
                if (!HexBytes(w[3], contents, why)) return fail(why);
            } else {
                return fail("file needs NAME, then a block, a text, or hex and its bytes");
            }
            if (!b.AddFile(*arg(1), contents, &why)) return fail(why);
        } else if (d == "omit") {
            if (*arg(1) == "GEN8")
                b.writeHeader = false;
            else if (*arg(1) == "OPTN")
                b.writeOptions = false;
            else if (*arg(1) == "STRG")
                b.writeStrings = false;
            else
                return fail("omit needs GEN8, OPTN or STRG");
        } else if (d == "checks") {
            if (*arg(1) != "on" && *arg(1) != "off") return fail("checks is on or off");
            // The setting is used only in Finish, so this line may stand anywhere and covers the
            // whole description. The duplicate test for variables takes no notice of it.
            p.checks = *arg(1) == "on";
        } else if (d == "variable") {
            if (!ReadVariable(p, w, reader.LineNumber(), why)) return fail(why);
        } else if (d == "script") {
            DescScript s;
            s.line = reader.LineNumber();
            if (w.size() == 2 && w[1] != "-") return fail("script needs NAME CODE_ENTRY_NAME (or - for an empty slot)");
            if (w.size() == 3) s.script = {w[1], w[2]};
            p.scripts.push_back(s);
        } else if (d == "code") {
            const int start = reader.LineNumber();
            if (p.game.codeLine == 0) p.game.codeLine = start;
            p.game.codeLines.resize(static_cast<size_t>(start));
            bool ended = false;
            while (reader.NextLine(line)) {
                const size_t first = line.find_first_not_of(" \t\r");
                const size_t last = line.find_last_not_of(" \t\r");
                // Blanks around "end" are allowed here, unlike in a file block. Other lines are
                // stored raw, because quotes, # and semicolons belong to the assembler.
                if (first != std::string::npos && line.compare(first, last - first + 1, "end") == 0) {
                    ended = true;
                    break;
                }
                p.game.codeLines.resize(static_cast<size_t>(reader.LineNumber()) - 1);
                p.game.codeLines.push_back(line);
            }
            if (!ended) return failWith(DescError(start, "code block without \"end\""));
        } else if (d == "objects") {
            if (!DescWorld_ReadObjects(p.game, reader, why)) return failWith(why);
        } else if (d == "rooms") {
            if (!DescWorld_ReadRooms(p.game, reader, why)) return failWith(why);
        } else {
            auto it = ExtraDirectives().find(d);
            if (it == ExtraDirectives().end()) return fail("unknown directive " + d);
            // Saved before the call because the handler may read a block of its own, after which
            // the reader's line would no longer be that of the directive.
            const int at = reader.LineNumber();
            if (!it->second(b, w, reader, &why)) return failWith(DescError(at, why));
        }
    }
    if (!Finish(p, b, listing, why)) return failWith(why);
    return true;
}
