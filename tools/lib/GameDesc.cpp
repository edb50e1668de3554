#include "GameDesc.h"

#include "GameBuilder_Audio.h"
#include "GameBuilder_Code.h"
#include "GameBuilder_Objects.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace {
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
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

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
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        start = end + 1;
    }
}

bool CDescReader::NextLine(std::string& line) {
    if (m_next >= m_lines.size()) return false;
    line = m_lines[m_next++];
    m_line = static_cast<int>(m_next);
    return true;
}

bool GameDesc_SplitLine(const std::string& line, std::vector<std::string>& words, std::string* error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    d = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
                }
                w.push_back(d);
            }
            if (!closed) {
                if (error != nullptr) *error = "unterminated text";
                return false;
            }
            words.push_back(w);
        } else {
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

bool GameDesc_Number(const std::string& word, int64_t& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const char* s = word.c_str();
    const bool negative = s[0] == '-';
    const char* digits = (s[0] == '-' || s[0] == '+') ? s + 1 : s;
    uint64_t v = 0;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        v = std::strtoull(digits + 2, &end, 16);
    else
        v = std::strtoull(digits, &end, 10);
    if (errno != 0 || end == digits || *end != '\0') return false;
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

void GameDesc_AddDirective(const std::string& name, GameDescDirective handler) {
    ExtraDirectives()[name] = std::move(handler);
}

bool GameDesc_Parse(const std::string& text, CGameBuilder& b, std::string* error) {
    GameDesc_RegisterCodeDirectives();
    GameDesc_AddObjectDirectives();
    GameDesc_AddAudioDirectives();
    CDescReader reader(text);
    std::string line;
    std::vector<std::string> w;
    std::string why;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = "line " + std::to_string(reader.LineNumber()) + ": " + reason;
        return false;
    };
    while (reader.NextLine(line)) {
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        const std::string& d = w[0];
        auto number = [&](size_t i, int64_t& v) { return i < w.size() && GameDesc_Number(w[i], v); };
        auto arg = [&](size_t i) -> const std::string* { return i < w.size() ? &w[i] : nullptr; };
        int64_t v = 0, v2 = 0, v3 = 0;
        GameHeaderDesc& h = b.header;
        GameOptionsDesc& o = b.options;

        if (d == "format") {
            if (!number(1, v) || v < 0 || v > 255) return fail("format needs a version 0 to 255");
            h.version = static_cast<uint8_t>(v);
        } else if (d == "header_tag") {
            if (!arg(1) || (*arg(1) != "GEN8" && *arg(1) != "GEN7" && *arg(1) != "GENL"))
                return fail("header_tag is GEN8, GEN7 or GENL");
            h.tag = *arg(1);
        } else if (d == "name" || d == "display_name" || d == "config" || d == "overlay") {
            if (!arg(1)) return fail(d + " needs a text");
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
            if (!arg(1) || (*arg(1) != "on" && *arg(1) != "off")) return fail("debugger is on or off");
            h.debuggerDisabled = *arg(1) == "on" ? 0 : 1;
        } else if (d == "room_order") {
            h.roomOrder.clear();
            for (size_t i = 1; i < w.size(); ++i) {
                if (!number(i, v)) return fail("room_order needs room indices");
                h.roomOrder.push_back(static_cast<int32_t>(v));
            }
        } else if (d == "options_layout") {
            if (!arg(1) || (*arg(1) != "new" && *arg(1) != "old")) return fail("options_layout is new or old");
            o.oldLayout = *arg(1) == "old";
        } else if (d == "options_version") {
            if (!number(1, v)) return fail("options_version needs a number");
            o.layoutVersion = static_cast<int32_t>(v);
        } else if (d == "option") {
            auto it = arg(1) ? OptionBits().find(*arg(1)) : OptionBits().end();
            if (it == OptionBits().end()) return fail("unknown option" + (arg(1) ? " " + *arg(1) : std::string()));
            if (!arg(2) || (*arg(2) != "on" && *arg(2) != "off")) return fail("option needs on or off");
            if (*arg(2) == "on")
                o.flags |= it->second;
            else
                o.flags &= ~it->second;
        } else if (d == "option_flags") {
            if (!number(1, v)) return fail("option_flags needs a number");
            o.flags = static_cast<uint64_t>(v);
        } else if (d == "window_colour") {
            if (!number(1, v)) return fail("window_colour needs a number");
            o.windowColour = static_cast<uint32_t>(v);
        } else if (d == "display_mode") {
            if (!number(1, v) || !number(2, v2) || !number(3, v3)) return fail("display_mode needs three codes");
            o.colourDepthCode = static_cast<int32_t>(v);
            o.resolutionCode = static_cast<int32_t>(v2);
            o.frequencyCode = static_cast<int32_t>(v3);
        } else if (d == "constant") {
            if (!arg(1) || !arg(2)) return fail("constant needs a name and a value");
            o.constants.emplace_back(*arg(1), *arg(2));
        } else if (d == "string") {
            if (!arg(1)) return fail("string needs a text");
            b.AddString(*arg(1));
        } else if (d == "chunk") {
            if (!arg(1) || arg(1)->size() != 4) return fail("chunk needs a four-letter tag");
            CChunkBuilder& c = b.AddChunk(*arg(1));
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
            if (arg(1) && *arg(1) == "table" && w.size() == 2)
                b.shuffleSeed = 0;
            else if (arg(1) && *arg(1) == "shuffle" && w.size() == 3 && number(2, v) && v != 0)
                b.shuffleSeed = static_cast<uint64_t>(v);
            else
                return fail("chunk_order is table, or shuffle and a seed other than 0");
        } else if (d == "file") {
            if (!arg(1)) return fail("file needs a name");
            std::string contents;
            if (w.size() == 2) {
                // The lines up to "end", each with its line break.
                std::string text;
                bool ended = false;
                while (reader.NextLine(text)) {
                    if (text == "end") {
                        ended = true;
                        break;
                    }
                    contents += text + "\n";
                }
                if (!ended) return fail("file block without \"end\"");
            } else if (w.size() == 3) {
                contents = w[2];
            } else if (w.size() == 4 && w[2] == "hex") {
                if (!HexBytes(w[3], contents, why)) return fail(why);
            } else {
                return fail("file needs NAME, then a block, a text, or hex and its bytes");
            }
            if (!b.AddFile(*arg(1), contents, &why)) return fail(why);
        } else if (d == "omit") {
            if (!arg(1)) return fail("omit needs GEN8, OPTN or STRG");
            if (*arg(1) == "GEN8")
                b.writeHeader = false;
            else if (*arg(1) == "OPTN")
                b.writeOptions = false;
            else if (*arg(1) == "STRG")
                b.writeStrings = false;
            else
                return fail("omit needs GEN8, OPTN or STRG");
        } else {
            auto it = ExtraDirectives().find(d);
            if (it == ExtraDirectives().end()) return fail("unknown directive " + d);
            std::string reason;
            const int at = reader.LineNumber();
            if (!it->second(b, w, reader, &reason)) {
                if (error != nullptr) *error = "line " + std::to_string(at) + ": " + reason;
                return false;
            }
        }
    }
    return true;
}
