/*
 * Turns bytecode text into instruction words and a game-data image. The text is read line by line:
 * labels are taken off the front, and the rest opens a code entry or appends words to the current
 * one. Uses of labels are noted as fixups and patched after the last line, because a label may
 * stand further down; then the strings and entries are laid out into AsmOutput. Function and
 * constant names are looked up through the callbacks of AsmNames, which Asm_EngineNames fills from
 * the engine's tables. The listing pairs the finished words with their source lines.
 */
#include "Assembler.h"

#include "EngineNames.h"
#include "vm/Code_Function.h"
#include "vm/VM_Bytecode.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

struct Mnemonic {
    const char* name;
    uint8_t opcode;
    int types;  // number of type suffixes the form takes
};

// Every opcode by the spelling the assembler reads, with the type suffixes it takes.
const Mnemonic kMnemonics[] = {
#define ASM_MNEMONIC(name, byte, operation, mnemonic, spelling) {spelling, OP_##name, VM_TypeSuffixCount(byte)},
    VM_OPCODES(ASM_MNEMONIC)
#undef ASM_MNEMONIC
};

// Returns -1 for an unknown suffix, which Instruction takes as a sign that the table row under
// test does not fit.
int TypeBySuffix(const std::string& s) {
    static const std::unordered_map<std::string, int> kTypes = {
        {"d", VT_DOUBLE}, {"f", VT_FLOAT}, {"i", VT_INT}, {"l", VT_LONG}, {"b", VT_BOOL},
        {"v", VT_VARIABLE}, {"s", VT_STRING}, {"ds", VT_DSTRING}, {"e", VT_ERROR},
        {"del", VT_DELETE}, {"undef", VT_UNDEFINED}};
    auto it = kTypes.find(s);
    return it == kTypes.end() ? -1 : it->second;
}

// Gives at least one part: a text without a dot comes back whole, and "a." gives "a" and an empty
// part, which no type suffix matches.
std::vector<std::string> SplitDots(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

struct Token {
    std::string text;
    // Kept because the text alone cannot tell: a quoted "mode=1" is a string operand, not an
    // option, and a quoted empty text is still a token.
    bool quoted = false;
};

// Splits a line into tokens at blanks and commas; a double-quoted text is one token with its
// escapes decoded. Stops at ';' outside quotes.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ';') break;
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            ++i;
            continue;
        }
        Token t;
        // A quote opens a string only at the start of a token; inside an unquoted token it is an
        // ordinary character.
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                // A backslash as the last character of the line leaves closed false, so the line
                // is reported as an unterminated string.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                    case 'n': t.text += '\n'; break;
                    case 't': t.text += '\t'; break;
                    case 'r': t.text += '\r'; break;
                    // The zero byte stays part of the text, since std::string carries its own
                    // length and PutText stores that length.
                    case '0': t.text += '\0'; break;
                    case '"': t.text += '"'; break;
                    case '\\': t.text += '\\'; break;
                    case 'x': {
                        // Exactly two characters are read after the x, so \x41 gives A and a digit
                        // after it is plain text. The parse must end behind both of them, which
                        // refuses \x4g.
                        if (i + 2 > line.size()) {
                            error = "bad \\x escape";
                            return false;
                        }
                        char hex[3] = {line[i], line[i + 1], 0};
                        char* end = nullptr;
                        long v = std::strtol(hex, &end, 16);
                        if (end != hex + 2) {
                            error = "bad \\x escape";
                            return false;
                        }
                        t.text += static_cast<char>(v);
                        i += 2;
                        break;
                    }
                    default: error = std::string("unknown escape \\") + e; return false;
                }
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && line[i] != ';' &&
                   line[i] != '\r')
                t.text += line[i++];
        }
        tokens.push_back(std::move(t));
    }
    return true;
}

// The sign is read by hand so that the digits can use the full unsigned range. Base 0 takes
// decimal, 0x for hexadecimal and a leading 0 for octal, so 010 is 8. Without a minus, values
// above the signed range wrap: 0xFFFFFFFFFFFFFFFF gives -1.
bool ParseInt64(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const char* p = s.c_str();
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        ++p;
    }
    unsigned long long u = std::strtoull(p, &end, 0);
    if (end == p || *end != 0 || errno == ERANGE) return false;
    if (neg) {
        // The magnitude 2^63 is allowed with a minus because it is the smallest int64. Subtracting
        // from 0 while still unsigned avoids the signed overflow that negating it would cause.
        if (u > 0x8000000000000000ull) return false;
        v = static_cast<int64_t>(0 - u);
    } else {
        v = static_cast<int64_t>(u);
    }
    return true;
}

bool ParseInt32(const std::string& s, int32_t& v) {
    int64_t w;
    if (!ParseInt64(s, w)) return false;
    // Accept both signed and unsigned 32-bit spellings (0xFFFFFFFF is -1).
    if (w < std::numeric_limits<int32_t>::min() || w > 0xFFFFFFFFll) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(w));
    return true;
}

bool ParseDouble(const std::string& s, double& v) {
    if (s == "nan") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "inf" || s == "+inf") {
        v = std::numeric_limits<double>::infinity();
        return true;
    }
    if (s == "-inf") {
        v = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so a number with a tail such as 1.5x is refused.
    return end != s.c_str() && *end == 0;
}

// The instance is stored in the 16-bit immediate of the instruction word, hence the range. A
// number out of range may already be in inst when this returns false, so the caller must set it
// again or give up.
bool ParseInstance(const std::string& s, int32_t& inst) {
    static const std::unordered_map<std::string, int32_t> kNames = {
        {"self", INST_SELF},         {"other", INST_OTHER},     {"all", INST_ALL},
        {"noone", INST_NOONE},       {"global", INST_GLOBAL},   {"builtin", INST_GLOBAL_OR_SELF},
        {"local", INST_LOCAL},       {"localself", INST_LOCAL_OR_SELF}, {"object", INST_STACK_OBJECT},
        {"objectkey", INST_STACK_OBJECT_KEY}, {"scope", INST_SCOPE_CHAIN}, {"jsscope", INST_JS_SCOPE},
        {"enclosing", INST_ENCLOSING}, {"unresolved", INST_UNRESOLVED}};
    auto it = kNames.find(s);
    if (it != kNames.end()) {
        inst = it->second;
        return true;
    }
    return ParseInt32(s, inst) && inst >= -32768 && inst <= 32767;
}

// INSTANCE.SLOT[] or stack.SLOT[]: fills the operand word and the immediate. An instance that is
// neither a keyword nor a number may be a name the constant resolver knows (an object).
bool ParseVariable(const std::string& text, uint32_t& operand, int32_t& immediate, std::string& error,
                   const std::function<bool(const std::string&, double&)>& constant) {
    std::string s = text;
    bool indexed = false;
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "[]") == 0) {
        indexed = true;
        s.resize(s.size() - 2);
    }
    // The last dot separates the slot, so the instance part may itself contain dots.
    size_t dot = s.rfind('.');
    if (dot == std::string::npos) {
        error = "variable needs INSTANCE.SLOT: " + text;
        return false;
    }
    std::string inst = s.substr(0, dot), slot = s.substr(dot + 1);
    int64_t id;
    // A # gives the raw variable id, while a plain slot is counted from 100000: self.#5 has the id
    // 5 and self.5 the id 100005. Both must fit the id bits of the operand, because the flags are
    // added above them.
    if (!slot.empty() && slot[0] == '#') {
        if (!ParseInt64(slot.substr(1), id) || id < 0 || id > VAROP_ID_MASK) {
            error = "bad variable id: " + text;
            return false;
        }
    } else {
        if (!ParseInt64(slot, id) || id < 0 || id + 100000 > VAROP_ID_MASK) {
            error = "bad variable slot: " + text;
            return false;
        }
        id += 100000;
    }
    operand = static_cast<uint32_t>(id);
    // The flag marks a variable without an index, so writing [] after the slot leaves it out.
    if (!indexed) operand |= VAROP_NO_INDEX;
    // With stack the instance is not in the instruction, so the immediate is 0 and the flag that
    // announces an immediate instance stays clear.
    if (inst == "stack") {
        immediate = 0;
    } else {
        double value = 0;
        // Keywords and numbers win over a constant of the same name. The branch is empty because
        // ParseInstance has already filled the immediate. A constant must be a whole number in the
        // signed 16-bit range.
        if (ParseInstance(inst, immediate)) {
        } else if (constant && constant(inst, value) && std::trunc(value) == value && value >= -32768 && value <= 32767) {
            immediate = static_cast<int32_t>(value);
        } else {
            error = "bad instance: " + text;
            return false;
        }
        operand |= VAROP_INSTANCE_IMMEDIATE;
    }
    return true;
}

bool ParseCompareKind(const std::string& s, int32_t& kind) {
    static const std::unordered_map<std::string, int32_t> kKinds = {
        {"lt", CMP_LT},         {"le", CMP_LE},         {"eq", CMP_EQ},         {"ne", CMP_NE},
        {"ge", CMP_GE},         {"gt", CMP_GT},         {"js_lt", CMP_JS_LT},   {"js_gt", CMP_JS_GT},
        {"js_le", CMP_JS_LE},   {"js_ge", CMP_JS_GE},   {"in", CMP_JS_IN},      {"js_eq", CMP_JS_EQ},
        {"js_ne", CMP_JS_NE},   {"js_seq", CMP_JS_SEQ}, {"js_sne", CMP_JS_SNE}, {"none", CMP_NONE}};
    auto it = kKinds.find(s);
    if (it != kKinds.end()) {
        kind = it->second;
        return true;
    }
    // A kind may also be given as a number; the limit of 15 comes from the four bits it gets in
    // the instruction word.
    return ParseInt32(s, kind) && kind >= 0 && kind <= 15;
}

struct Fixup {
    // Index, within the entry's words, of the word to patch. Indexes stay valid while the vector
    // grows, where pointers would not.
    size_t wordIndex;
    std::string label;
    int line;
    bool position = false;  // the word takes the label's code position (byte offset), not a branch
};

struct Entry {
    std::string name;
    // Stays 0 for the entry that Current makes by itself; entries opened by .code have the line of
    // that directive, counted from 1.
    int line = 0;
    int32_t locals = 0;
    int32_t args = 0;
    std::vector<uint32_t> words;
    std::vector<std::pair<uint32_t, int>> lines;  // each instruction's byte offset and line
    std::map<std::string, size_t> labels;  // label -> word index
    std::vector<Fixup> fixups;
};

class Assembler {
public:
    Assembler(AsmOutput& out, const AsmNames& names) : m_out(out), m_names(names) {}

    bool Run(const std::string& text, std::string& error) {
        size_t pos = 0;
        int lineNo = 0;
        // The limit is inclusive so that an empty text, or what follows a final newline, passes
        // through as one empty line; the break below then ends the loop.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            ++lineNo;
            std::string why;
            if (!Line(line, lineNo, why)) {
                error = "line " + std::to_string(lineNo) + ": " + why;
                return false;
            }
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        // Labels are looked up in the entry that uses them, so code cannot branch into another
        // entry, and two entries may use the same label name.
        for (Entry& e : m_entries) {
            for (const Fixup& f : e.fixups) {
                auto it = e.labels.find(f.label);
                if (it == e.labels.end()) {
                    error = "line " + std::to_string(f.line) + ": unknown label " + f.label;
                    return false;
                }
                if (f.position) {
                    // A position is a byte offset from the start of the entry's code: a label at
                    // word 3 gives 12.
                    e.words[f.wordIndex] = static_cast<uint32_t>(4 * it->second);
                    continue;
                }
                // A branch counts in words from the branch word itself. From word 5 to a label at
                // word 2 the offset is -3, stored as 0x7FFFFD in the low 23 bits. The mask keeps
                // the opcode and bit 23, which marks the object form of pushenv.
                int64_t offset = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.wordIndex);
                e.words[f.wordIndex] = (e.words[f.wordIndex] & 0xFF800000u) | (static_cast<uint32_t>(offset) & 0x7FFFFF);
            }
        }
        Layout();
        return true;
    }

private:
    AsmOutput& m_out;
    // Held by reference like m_out, so both must outlive the assembler; Asm_Assemble keeps them
    // for the length of the run.
    const AsmNames& m_names;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_stringIndex;
    std::vector<std::string> m_pendingLabels;
    int m_line = 0;  // the line being assembled

    // Code that stands before the first .code goes into an entry named main, made on first need.
    // The reference is good until another entry is added, which may move the vector's elements.
    Entry& Current() {
        if (m_entries.empty()) {
            m_entries.emplace_back();
            m_entries.back().name = "main";
        }
        return m_entries.back();
    }

    // Equal texts share one index, and indexes follow first use: "a", "b", "a" gives 0, 1, 0.
    // Layout writes the strings in this same order, so an index here is also the position in
    // stringOffsets.
    uint32_t InternString(const std::string& s) {
        auto it = m_stringIndex.find(s);
        if (it != m_stringIndex.end()) return it->second;
        uint32_t index = static_cast<uint32_t>(m_strings.size());
        m_strings.push_back(s);
        m_stringIndex.emplace(s, index);
        return index;
    }

    bool Line(const std::string& line, int lineNo, std::string& error) {
        m_line = lineNo;
        std::vector<Token> tokens;
        if (!Tokenize(line, tokens, error)) return false;
        // Labels: "name:" tokens at the start of the line.
        while (!tokens.empty() && !tokens[0].quoted && tokens[0].text.size() > 1 && tokens[0].text.back() == ':') {
            std::string label = tokens[0].text.substr(0, tokens[0].text.size() - 1);
            Entry& e = Current();
            if (e.labels.count(label)) {
                error = "label defined twice: " + label;
                return false;
            }
            // A label stands for the next word to be written. Several labels on one line therefore
            // share a place, and a label after the last instruction points just past the code.
            e.labels[label] = e.words.size();
            tokens.erase(tokens.begin());
        }
        if (tokens.empty()) return true;
        const std::string& head = tokens[0].text;
        if (head == ".code") return Code(tokens, lineNo, error);
        if (head == ".word") {
            int32_t v;
            if (tokens.size() != 2 || !ParseInt32(tokens[1].text, v)) {
                error = ".word needs one 32-bit value";
                return false;
            }
            Entry& e = Current();
            // The offset is taken before the word is added, so a raw word shows up in the listing
            // like an instruction of its own.
            e.lines.emplace_back(static_cast<uint32_t>(4 * e.words.size()), lineNo);
            e.words.push_back(static_cast<uint32_t>(v));
            return true;
        }
        return Instruction(tokens, lineNo, error);
    }

    bool Code(const std::vector<Token>& tokens, int lineNo, std::string& error) {
        if (tokens.size() < 2) {
            error = ".code needs a name";
            return false;
        }
        for (const Entry& other : m_entries)
            if (other.name == tokens[1].text && other.line > 0) {
                error = "code entry " + other.name + " is defined twice (first at line " + std::to_string(other.line) + ")";
                return false;
            }
        Entry e;
        e.name = tokens[1].text;
        e.line = lineNo;
        // The options may come in either order, and a repeated one takes the last value. Each is
        // limited to 16 bits because Layout packs the two counts into one word.
        for (size_t i = 2; i < tokens.size(); ++i) {
            const std::string& t = tokens[i].text;
            int32_t v;
            if (t.rfind("locals=", 0) == 0 && ParseInt32(t.substr(7), v) && v >= 0 && v <= 0xFFFF) {
                e.locals = v;
            } else if (t.rfind("args=", 0) == 0 && ParseInt32(t.substr(5), v) && v >= 0 && v <= 0xFFFF) {
                e.args = v;
            } else {
                error = "unknown .code option: " + t;
                return false;
            }
        }
        // An empty implicit entry before the first .code is dropped.
        if (m_entries.size() == 1 && m_entries[0].words.empty() && m_entries[0].labels.empty() &&
            m_entries[0].name == "main" && m_out.codeNames.empty())
            m_entries.clear();
        // References obtained from Current before this point may no longer be valid, since the
        // vector can move its entries.
        m_entries.push_back(std::move(e));
        return true;
    }

    // Finds the table row for the mnemonic, takes the options out of the arguments, reads the
    // operands the opcode asks for, and then packs the first word. Operand words are collected
    // apart and appended after it, so a mistake found on the way leaves the entry's words
    // unchanged.
    bool Instruction(std::vector<Token>& tokens, int lineNo, std::string& error) {
        std::vector<std::string> parts = SplitDots(tokens[0].text);
        const Mnemonic* m = nullptr;
        std::vector<int> types;
        // A spelling can itself contain dots, as push.l does, and l is also a type suffix, so the
        // text may split in more than one way. A row fits when its name parts match, the number of
        // parts left over equals its suffix count and each of them is a known type. The first such
        // row wins.
        for (const Mnemonic& cand : kMnemonics) {
            std::vector<std::string> nameParts = SplitDots(cand.name);
            if (nameParts.size() > parts.size()) continue;
            bool same = true;
            for (size_t i = 0; i < nameParts.size(); ++i) same = same && nameParts[i] == parts[i];
            if (!same) continue;
            size_t suffixes = parts.size() - nameParts.size();
            if (static_cast<int>(suffixes) != cand.types) continue;
            std::vector<int> t;
            bool ok = true;
            for (size_t i = nameParts.size(); i < parts.size(); ++i) {
                int type = TypeBySuffix(parts[i]);
                ok = ok && type >= 0;
                t.push_back(type);
            }
            if (!ok) continue;
            m = &cand;
            types = t;
            break;
        }
        if (m == nullptr) {
            error = "unknown instruction: " + tokens[0].text;
            return false;
        }
        // A form with fewer suffixes has type 0 in the missing places.
        uint32_t t1 = types.size() > 0 ? static_cast<uint32_t>(types[0]) : 0;
        uint32_t t2 = types.size() > 1 ? static_cast<uint32_t>(types[1]) : 0;
        std::vector<Token> args(tokens.begin() + 1, tokens.end());

        // Options valid on every instruction: mode=, imm=, unsigned.
        int32_t immediate = 0;
        bool haveImmediate = false;
        int32_t mode = -1;
        bool unsignedShift = false;
        // Options may stand anywhere among the operands. An option is erased without advancing i,
        // because the next argument moves into its place; what remains are the operands in order,
        // which the counts below rely on.
        for (size_t i = 0; i < args.size();) {
            const std::string& a = args[i].text;
            int32_t v;
            if (!args[i].quoted && a.rfind("mode=", 0) == 0) {
                if (!ParseInt32(a.substr(5), v) || v < 0 || v > 15) {
                    error = "bad mode: " + a;
                    return false;
                }
                mode = v;
            } else if (!args[i].quoted && a.rfind("imm=", 0) == 0) {
                // Both the signed and the unsigned spelling of 16 bits are taken: -1 and 0xFFFF
                // give the same low half of the word. Where an instruction's own operand sets the
                // immediate, that value replaces this one.
                if (!ParseInt32(a.substr(4), v) || v < -32768 || v > 0xFFFF) {
                    error = "bad immediate: " + a;
                    return false;
                }
                immediate = v;
                haveImmediate = true;
            } else if (!args[i].quoted && a == "unsigned") {
                unsignedShift = true;
            } else {
                ++i;
                continue;
            }
            args.erase(args.begin() + static_cast<long>(i));
        }

        Entry& e = Current();
        uint32_t op = m->opcode;
        std::vector<uint32_t> operand;
        std::string branchLabel;
        int32_t branchOffset = 0;
        bool isBranch = (op & OPFLAG_BRANCH) && (op & OPFLAG_SINGLE) && op != OP_BREAK;
        // Counts the operands left after the options are gone, and sets the error itself so that
        // callers can simply return.
        auto need = [&](size_t n) {
            if (args.size() != n) {
                error = tokens[0].text + " takes " + std::to_string(n) + " operand(s)";
                return false;
            }
            return true;
        };

        bool objectForm = false;
        if (isBranch && op == OP_PUSHENV && args.size() == 2 && args[1].text == "object") {
            // "pushenv LABEL object": a with over the object value on the stack (bit 23).
            objectForm = true;
            args.pop_back();
        }
        if (isBranch) {
            if (!need(1)) return false;
            const std::string& a = args[0].text;
            // The sign tells an offset from a label: +2 is a distance in words, while 2 alone is
            // looked up as a label named 2. The range is that of a signed 23-bit field, -4194304
            // to 4194303.
            if (!a.empty() && (a[0] == '+' || a[0] == '-')) {
                if (!ParseInt32(a, branchOffset) || branchOffset < -(1 << 22) || branchOffset >= (1 << 22)) {
                    error = "bad branch offset: " + a;
                    return false;
                }
            } else {
                branchLabel = a;
            }
        } else if (op == OP_BREAK) {
            if (!need(1)) return false;
            if (!ParseInt32(args[0].text, immediate)) {
                error = "bad break sub-code";
                return false;
            }
            // The first type of a break is fixed, whatever suffix was written; the sub-code
            // travels in the immediate.
            t1 = VT_ERROR;
            haveImmediate = true;
        } else if (op == OP_SET) {
            if (!need(1)) return false;
            int32_t kind;
            if (!ParseCompareKind(args[0].text, kind)) {
                error = "bad comparison kind: " + args[0].text;
                return false;
            }
            // The comparison kind goes into the same four bits as mode=, and replaces a mode given
            // as an option.
            mode = kind;
        } else if (op == OP_PUSHI) {
            if (!need(1)) return false;
            if (!Int32Operand(args[0], immediate, error)) return false;
            // The value sits in the instruction word itself and no operand word follows, hence the
            // 16-bit limit.
            if (immediate < -32768 || immediate > 0xFFFF) {
                error = tokens[0].text + " needs a 16-bit value: " + args[0].text;
                return false;
            }
            haveImmediate = true;
        } else if (op == OP_PUSH || op == OP_PUSHLOC || op == OP_PUSHGLB || op == OP_PUSHBLTN || op == OP_POP) {
            if (op == OP_POP && t1 == VT_ERROR) {
                // Slot rotation: "pop.e.v N M": move the top slot N words up, then move the
                // stack pointer by M words (the immediate's low and high bytes).
                int32_t n = 0, mv = 0;
                if (args.size() < 1 || args.size() > 2 || !ParseInt32(args[0].text, n) ||
                    (args.size() == 2 && !ParseInt32(args[1].text, mv))) {
                    error = "pop.e takes a word count and an optional stack move";
                    return false;
                }
                // For example "pop.e.v 5 2" gives 0x0205. Each count keeps its low 8 bits.
                immediate = (n & 0xFF) | ((mv & 0xFF) << 8);
                haveImmediate = true;
                // The rotation is written with the other pop opcode and has no operand word, so
                // Operand is not called for it.
                op = OP_POPV;
            } else if (!Operand(op, t1, args, operand, immediate, haveImmediate, error)) {
                return false;
            }
        } else if (op == OP_CALL) {
            if (!need(2)) return false;
            // The count is read before the function because the name lookup receives it and may
            // refuse a call that passes the wrong number.
            if (!ParseInt32(args[1].text, immediate) || immediate < 0 || immediate > 0x7FFF) {
                error = "bad argument count";
                return false;
            }
            int32_t id;
            // A number is used as the function id directly, without a lookup or a check of the
            // argument count.
            if (!ParseInt32(args[0].text, id)) {
                std::string why;
                if (!m_names.function || !m_names.function(args[0].text, immediate, id, why)) {
                    error = why.empty() ? "unknown function " + args[0].text : why;
                    return false;
                }
            }
            haveImmediate = true;
            operand.push_back(static_cast<uint32_t>(id));
            if (t1 != VT_INT) op = OP_CALLV;  // only the int32 form carries a function id
        } else if (op == OP_CALLV || op == OP_DUP) {
            if (!need(1) || !ParseInt32(args[0].text, immediate) || immediate < -32768 || immediate > 0xFFFF) {
                // A wrong number of operands has already set the error in need; a value that does
                // not parse or fit has not, and gets its message here.
                if (error.empty()) error = tokens[0].text + " needs a 16-bit count";
                return false;
            }
            haveImmediate = true;
        } else {
            if (!args.empty()) {
                error = tokens[0].text + " takes no operand";
                return false;
            }
        }
        (void)haveImmediate;

        // The opcode fills the top byte. In the other forms than a branch the second type takes
        // bits 20 to 23, the first type bits 16 to 19 and the immediate the low 16 bits: types 2
        // and 5 with the immediate 3 give 0x520003 below the opcode.
        uint32_t word = op << 24;
        if (isBranch) {
            word |= static_cast<uint32_t>(branchOffset) & 0x7FFFFF;
            if (objectForm) word |= 0x00800000u;
        } else {
            word |= (t1 & 0xF) << 16 | (t2 & 0xF) << 20 | (static_cast<uint32_t>(immediate) & 0xFFFF);
            // The mode lies inside the immediate's half, in bits 8 to 11, and replaces what the
            // immediate had there: mode 3 over an immediate of 0 gives 0x0300.
            if (mode >= 0) word = (word & ~0xF00u) | static_cast<uint32_t>(mode) << 8;
            if (unsignedShift) word |= 0x8000;
        }
        // Must come before the word is pushed, because the current size is the index the branch
        // word is about to get. Until the fixup is applied the offset bits are 0.
        if (!branchLabel.empty()) e.fixups.push_back({e.words.size(), branchLabel, lineNo});
        e.lines.emplace_back(static_cast<uint32_t>(4 * e.words.size()), lineNo);
        e.words.push_back(word);
        for (uint32_t w : operand) e.words.push_back(w);
        return true;
    }

    // The operand of push, push.l, push.g, push.b and pop by the first type.
    bool Operand(uint32_t op, uint32_t type, const std::vector<Token>& args, std::vector<uint32_t>& operand,
                 int32_t& immediate, bool& haveImmediate, std::string& error) {
        // Of these instructions just push takes operands of other types. The rest name a variable,
        // and pop may also have i as its first type; the switch below then treats it as a variable
        // all the same.
        bool variableOnly = op != OP_PUSH;
        if (variableOnly && type != VT_VARIABLE && !(op == OP_POP && type == VT_INT)) {
            error = "this instruction takes a variable (.v)";
            return false;
        }
        if (args.size() != 1) {
            error = "one operand expected";
            return false;
        }
        const Token& a = args[0];
        switch (variableOnly ? VT_VARIABLE : type) {
            case VT_DOUBLE: {
                double d;
                // The number is tried first, so nan and inf are read as values before a constant
                // of that name is looked for.
                if (!ParseDouble(a.text, d) && !ConstantOperand(a, d)) {
                    error = "bad double: " + a.text;
                    return false;
                }
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                // The bits are copied unchanged and the low half goes first: 1.0 is
                // 0x3FF0000000000000 and gives the words 0 and 0x3FF00000.
                operand.push_back(static_cast<uint32_t>(bits));
                operand.push_back(static_cast<uint32_t>(bits >> 32));
                return true;
            }
            case VT_FLOAT: {
                double d;
                if (!ParseDouble(a.text, d) && !ConstantOperand(a, d)) {
                    error = "bad float: " + a.text;
                    return false;
                }
                // The text is read as a double and then narrowed, so constants work here as well;
                // 1.0 becomes the single word 0x3F800000.
                float f = static_cast<float>(d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                operand.push_back(bits);
                return true;
            }
            case VT_INT: {
                int32_t v;
                if (a.text.size() > 1 && a.text[0] == '@' && !a.quoted) {
                    // "push.i @label": the label's code position, filled in at the end.
                    Entry& e = Current();
                    // The instruction's own word is not in the entry yet, so its operand will land
                    // one place further on. The 0 pushed below holds that place until the label is
                    // known.
                    e.fixups.push_back({e.words.size() + 1, a.text.substr(1), m_line, true});
                    operand.push_back(0);
                    return true;
                }
                if (!Int32Operand(a, v, error)) return false;
                operand.push_back(static_cast<uint32_t>(v));
                return true;
            }
            case VT_LONG: {
                int64_t v;
                double d;
                // Reading the integer directly keeps digits that a double would lose above 2^53. A
                // constant comes as a double, so it must be whole, and the 9.2e18 limit keeps the
                // cast inside int64, whose largest value is about 9.223e18.
                if (ParseInt64(a.text, v)) {
                } else if (ConstantOperand(a, d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
                    v = static_cast<int64_t>(d);
                } else {
                    error = "bad int64: " + a.text;
                    return false;
                }
                operand.push_back(static_cast<uint32_t>(v));
                operand.push_back(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
                return true;
            }
            case VT_BOOL: {
                int32_t v;
                if (a.text == "true") v = 1;
                else if (a.text == "false") v = 0;
                else if (!Int32Operand(a, v, error)) return false;
                operand.push_back(static_cast<uint32_t>(v));
                return true;
            }
            case VT_VARIABLE: {
                uint32_t w;
                // The variable is split over two words: its instance goes into the immediate of
                // the instruction and its id with the flags into the operand word.
                if (!ParseVariable(a.text, w, immediate, error, m_names.constant)) return false;
                haveImmediate = true;
                operand.push_back(w);
                return true;
            }
            case VT_STRING:
            case VT_DSTRING: {
                int32_t index;
                // A # index is stored as given, without adding a string to the table, while a
                // quoted text is interned.
                if (!a.quoted && !a.text.empty() && a.text[0] == '#') {
                    if (!ParseInt32(a.text.substr(1), index)) {
                        error = "bad string index: " + a.text;
                        return false;
                    }
                } else if (a.quoted) {
                    index = static_cast<int32_t>(InternString(a.text));
                } else {
                    error = "string operand must be quoted or #index";
                    return false;
                }
                operand.push_back(static_cast<uint32_t>(index));
                return true;
            }
            case VT_ERROR: {
                int32_t v;
                if (!Int32Operand(a, v, error)) return false;
                if (v < -32768 || v > 0xFFFF) {
                    error = "bad 16-bit value: " + a.text;
                    return false;
                }
                // This type keeps its value in the instruction word, so no operand word is added.
                immediate = v;
                haveImmediate = true;
                return true;
            }
            default: error = "this type has no operand"; return false;
        }
    }

    // A constant's name where a number stands.
    bool ConstantOperand(const Token& a, double& value) const {
        // A quoted token is a text and is not looked up, even if a constant has that name.
        return !a.quoted && !a.text.empty() && m_names.constant && m_names.constant(a.text, value);
    }

    // A 32-bit integer operand: a number or the name of a constant with an integer value.
    bool Int32Operand(const Token& a, int32_t& v, std::string& error) const {
        if (ParseInt32(a.text, v)) return true;
        double d;
        if (!ConstantOperand(a, d)) {
            // Something that begins like an identifier is reported as an unknown constant,
            // anything else as a malformed number. For a name the callback may offer a better
            // message; an empty answer keeps the general one.
            const bool name = !a.text.empty() && (std::isalpha(static_cast<unsigned char>(a.text[0])) || a.text[0] == '_');
            error = name ? "unknown constant " + a.text : "bad int32: " + a.text;
            if (name && m_names.unknownConstant) {
                const std::string why = m_names.unknownConstant(a.text);
                if (!why.empty()) error = why;
            }
            return false;
        }
        // The first test also refuses NaN, which is unequal to itself, and the bounds refuse the
        // infinities. The upper bound is the unsigned one, as in ParseInt32.
        if (std::trunc(d) != d || d < std::numeric_limits<int32_t>::min() || d > 0xFFFFFFFFll) {
            error = a.text + " is not a 32-bit integer: use push.d";
            return false;
        }
        // The value goes through int64 because converting a double outside the int32 range
        // straight to int32 is undefined. 4294967295 ends up as -1.
        v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
        return true;
    }

    // Writes the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_out.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_out.data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Writes the length, the bytes, a closing zero and padding to a multiple of 4, and returns the
    // offset of the length. "abc" takes 4 + 3 + 1 = 8 bytes; "abcd" needs 9 and is padded to 12.
    // The length counts neither the zero nor the padding.
    uint32_t PutText(const std::string& s) {
        uint32_t at = static_cast<uint32_t>(m_out.data.size());
        Put32(static_cast<uint32_t>(s.size()));
        m_out.data.insert(m_out.data.end(), s.begin(), s.end());
        m_out.data.push_back(0);
        while (m_out.data.size() % 4) m_out.data.push_back(0);
        return at;
    }

    // Runs once all fixups are applied, since it copies the words as they stand. Everything
    // written has a size that is a multiple of 4, so each string record and code entry begins on a
    // word boundary.
    void Layout() {
        m_out.data.clear();
        m_out.codeOffsets.clear();
        m_out.stringOffsets.clear();
        m_out.codeNames.clear();
        m_out.codeWords.clear();
        m_out.codeLines.clear();
        m_out.instructionLines.clear();
        // Offset 0 means "no name", so the image starts with a blank word.
        Put32(0);
        for (const std::string& s : m_strings) m_out.stringOffsets.push_back(PutText(s));
        for (const Entry& e : m_entries) {
            uint32_t nameRecord = PutText(e.name);
            // Skips the length word. The string table is different: stringOffsets points at the
            // length.
            uint32_t nameOffset = nameRecord + 4;  // names point at the text itself
            uint32_t at = static_cast<uint32_t>(m_out.data.size());
            // The offset is that of the five-word header, not of the code. With the header at 100,
            // the field holding 8 is at 112 and the first instruction at 120.
            m_out.codeOffsets.push_back(at);
            Put32(nameOffset);
            Put32(static_cast<uint32_t>(e.words.size() * 4));
            // Locals take the low half and arguments the high half: 2 locals and 1 argument give
            // 0x00010002.
            Put32(static_cast<uint32_t>(e.locals & 0xFFFF) | static_cast<uint32_t>(e.args & 0xFFFF) << 16);
            Put32(8);  // the bytecode starts 8 bytes after this field (after the start offset)
            Put32(0);  // start offset
            for (uint32_t w : e.words) Put32(w);
            m_out.codeNames.push_back(e.name);
            m_out.codeWords.push_back(e.words);
            m_out.codeLines.push_back(e.line);
            m_out.instructionLines.push_back(e.lines);
        }
    }
};

}  // namespace

bool Asm_Assemble(const std::string& text, AsmOutput& out, std::string& error, const AsmNames& names) {
    // Results of an earlier run are dropped first. The output is filled in by Layout as the last
    // step, so after a mistake it is left empty.
    out = AsmOutput();
    error.clear();
    Assembler a(out, names);
    return a.Run(text, error);
}

bool Asm_Assemble(const std::string& text, AsmOutput& out, std::string& error, const AsmNameResolver& resolver) {
    AsmNames names = Asm_EngineNames();
    AsmNameResolver r = resolver ? resolver : AsmNameResolver(Asm_ResolveFunction);
    // Replaces just the function lookup and keeps the engine's constants. The resolver receives no
    // argument count, so calls are not checked against one on this path. It is captured by value,
    // so the callback does not depend on the caller's object.
    names.function = [r](const std::string& name, int32_t, int32_t& id, std::string&) { return r(name, id); };
    return Asm_Assemble(text, out, error, names);
}

AsmNames Asm_EngineNames() {
    AsmNames names;
    names.function = [](const std::string& name, int32_t argc, int32_t& id, std::string& why) {
        // Answered before the table is searched, with its own fixed id and with any number of
        // arguments.
        if (name == "script_execute") {
            id = FUNCTION_ID_SCRIPT_EXECUTE;
            return true;
        }
        const EngineFunction* f = EngineNames_Function(name, &id);
        if (f == nullptr) {
            // When no similar name is found, why stays empty and Instruction falls back to its
            // plain message about an unknown function.
            const std::string near = EngineNames_Nearest(name, true);
            if (!near.empty()) why = "unknown function " + name + " (did you mean " + near + "?)";
            return false;
        }
        // The object runtime's operators ("@@new@@", "@@NewObject@@", ...) read as many
        // arguments as the compiler passes, whatever their declared count.
        const bool operatorName = name.size() > 4 && name.compare(0, 2, "@@") == 0;
        // A negative declared count accepts any number of arguments. A mismatch is still allowed
        // when EngineNames_TakesArgumentCount accepts the number passed.
        if (f->argc >= 0 && f->argc != argc && !operatorName && !EngineNames_TakesArgumentCount(name, argc)) {
            why = name + " takes " + std::to_string(f->argc) + (f->argc == 1 ? " argument" : " arguments") +
                  ", the call passes " + std::to_string(argc);
            return false;
        }
        return true;
    };
    names.constant = EngineNames_Constant;
    names.unknownConstant = [](const std::string& name) {
        const std::string near = EngineNames_Nearest(name, false);
        return near.empty() ? std::string() : "unknown constant " + name + " (did you mean " + near + "?)";
    };
    return names;
}

// The text must be the one that was assembled: it is split at the same newlines as in Run, so that
// the stored line numbers find their source.
std::string Asm_Listing(const AsmOutput& out, const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t nl = text.find('\n', pos);
        // Without a final newline the last line ends at the end of the text, and pos then moves
        // past it, which stops the loop.
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    auto source = [&](int line) {
        // Line numbers start at 1. One that lies outside the text gives an empty source column
        // instead of reading past the vector.
        if (line < 1 || static_cast<size_t>(line) > lines.size()) return std::string();
        const std::string& l = lines[static_cast<size_t>(line) - 1];
        const size_t s = l.find_first_not_of(" \t");
        const size_t e = l.find_last_not_of(" \t\r");
        return s == std::string::npos ? std::string() : l.substr(s, e - s + 1);
    };
    std::string listing;
    char buffer[64];
    for (size_t i = 0; i < out.codeNames.size(); ++i) {
        listing += out.codeNames[i];
        if (i < out.codeLines.size() && out.codeLines[i] > 0) listing += " (line " + std::to_string(out.codeLines[i]) + ")";
        listing += ":\n";
        if (i >= out.instructionLines.size()) continue;
        for (const auto& [offset, line] : out.instructionLines[i]) {
            // Offsets are in bytes, so offset 12 is word 3. An instruction shows just its first
            // word; operand words appear as a jump to the next offset.
            const uint32_t word = offset / 4 < out.codeWords[i].size() ? out.codeWords[i][offset / 4] : 0;
            std::snprintf(buffer, sizeof buffer, "  %08x  %08x  %5d  ", offset, word, line);
            // The source is added as a string and does not pass through the buffer, which holds
            // the fixed columns, so a long line is not cut.
            listing += buffer + source(line) + "\n";
        }
    }
    return listing;
}
