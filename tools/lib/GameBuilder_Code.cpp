/*
 * Turns assembly text plus declared variables, scripts and constants into the SCPT, CODE, VARI and
 * FUNC chunks of a game file. Names first become placeholder numbers: variables by rewriting the
 * text before assembly, functions through a callback during it. The assembled words are then
 * scanned for these placeholders, and the uses of one name are linked into a chain whose head goes
 * into that name's VARI or FUNC record. Chain distances are computed from a predicted CODE layout,
 * so the position arithmetic and the code that writes the chunk must change together. The
 * builder's header version must be set beforehand, because it picks between the layout of format
 * 15 and up and the older one.
 */
#include "GameBuilder_Code.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "Assembler.h"
#include "GameBuilder.h"
#include "EngineNames.h"
#include "vm/VM_Bytecode.h"

namespace {

// Placeholders the assembler writes for names; the chains replace them.
constexpr uint32_t kVariablePlaceholder = 200000000u;
// Record k is written as base + k and recovered by subtracting the base. The variable base lies
// below 2^28, so it leaves the top four operand bits free; this one still fits a positive int32_t,
// which the assembler's function callback needs for its id.
constexpr uint32_t kFunctionPlaceholder = 0x70000000u;

// One name on its way to a VARI or FUNC record. Its position in the vector is the number behind
// the placeholder, so records may be appended but not reordered or removed once names have been
// handed out. For functions, kind and index go unused.
struct NameRecord {
    std::string name;
    int32_t kind = -6;  // -6: a built-in variable bound by name
    int32_t index = -6;
    // Ascending, because entries and words are scanned in order. The size becomes the record's use
    // count and the first element the head of the chain.
    std::vector<uint32_t> refs;  // payload positions of the referring instructions in the CODE chunk
};

bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The instance word written before ".$name" (self, global, other, a number, stack), or empty.
std::string InstanceBefore(const std::string& text, size_t dollar) {
    // Walks back over identifier characters from the dot: "global.$score" gives "global", "5.$x"
    // gives "5". A "$name" at the start of the text or without a dot gives an empty string, which
    // the caller's global check accepts.
    if (dollar == 0 || text[dollar - 1] != '.') return std::string();
    size_t b = dollar - 1;
    while (b > 0 && IsIdentChar(text[b - 1])) --b;
    return text.substr(b, dollar - 1 - b);
}

// Replaces "$name" outside quotes and comments by "#placeholder". With check set, a name must be
// declared or a built-in variable, and a declared global must be reached through "global." (an
// instance variable not through it); false with "line N: reason" otherwise.
bool ReplaceVariableNames(const std::string& text, std::vector<NameRecord>& vars,
                          const std::map<std::string, size_t>& declared, bool check, std::string& out,
                          std::string& error) {
    // Works on a copy, so built-ins met in the text gain an entry here without changing the
    // caller's map of declared names. The new records do go into the caller's vars.
    std::map<std::string, size_t> index = declared;
    bool quoted = false, comment = false;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            // A quote or comment ends with its line, so an unclosed quote cannot hide names on
            // later lines. Newlines and comments are copied through, which keeps line numbers
            // equal to those of the source text.
            quoted = comment = false;
            ++line;
        } else if (!comment && c == '"' && (i == 0 || text[i - 1] != '\\')) {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            comment = true;
        } else if (!quoted && !comment && c == '$') {
            size_t j = i + 1;
            while (j < text.size() && IsIdentChar(text[j])) ++j;
            std::string name = text.substr(i + 1, j - i - 1);
            // A "$" with no identifier character after it is no name and is copied as it stands.
            if (!name.empty()) {
                auto it = index.find(name);
                size_t k;
                if (it == index.end()) {
                    if (check && !EngineNames_Variable(name)) {
                        error = "line " + std::to_string(line) + ": unknown variable " + name +
                                ": declare it (variable global " + name + ", variable instance " + name +
                                ") or use a built-in variable";
                        return false;
                    }
                    k = vars.size();
                    NameRecord r;
                    r.name = name;
                    vars.push_back(r);
                    index[name] = k;
                } else {
                    k = it->second;
                    const std::string instance = InstanceBefore(text, i);
                    const int32_t kind = vars[k].kind;
                    // "stack" and a missing instance word pass, since neither contradicts a
                    // global. Records added for built-ins have kind -6, so neither this check nor
                    // the next one touches them.
                    if (check && kind == -5 && instance != "global" && instance != "stack" && !instance.empty()) {
                        error = "line " + std::to_string(line) + ": " + name + " is a global variable: write global.$" + name;
                        return false;
                    }
                    if (check && kind == -1 && instance == "global") {
                        error = "line " + std::to_string(line) + ": " + name +
                                " is an instance variable: write self.$" + name + " (or other., an object)";
                        return false;
                    }
                }
                // With two records already present, a new name gets k = 2 and "self.$hp" becomes
                // "self.#200000002". The instance word has already been copied and stays in front.
                out += "#" + std::to_string(kVariablePlaceholder + k);
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return true;
}

uint16_t ReadU16(const std::vector<uint8_t>& d, size_t at) {
    uint16_t v = 0;
    // A read past the end yields 0 instead of touching memory outside the image.
    if (at + 2 <= d.size()) std::memcpy(&v, d.data() + at, 2);
    return v;
}

// Tells whether the word after this instruction names a variable. A plain push does so just for
// the variable type; with other types its operand is a value that must not be mistaken for a
// placeholder.
bool HasVariableOperand(uint32_t w) {
    uint32_t b = w >> 24;
    if (b == OP_PUSHLOC || b == OP_PUSHGLB || b == OP_PUSHBLTN || b == OP_POP) return true;
    return b == OP_PUSH && VM_Type1(w) == VT_VARIABLE;
}

// The encoding of format 14 and below for one instruction word; false when the instruction has
// no form there.
bool ToOldEncoding(uint32_t& w) {
    // The low five bits of the top byte are the operation and the upper three are carried over
    // unchanged. Operations 1 to 4 and 30 have no older form.
    const uint32_t b = w >> 24;
    const uint32_t op = b & 0x1F;
    uint32_t old;
    if (op == 0) old = 0;
    else if (op >= 5 && op <= 20) old = op - 4;
    else if (op == 21) {
        // The older encoding has one operation per comparison, where the newer one keeps the
        // comparison in bits 8 to 15. Comparison 3 becomes operation 19, and its byte is cleared
        // because the operation now carries it.
        const uint32_t kind = (w >> 8) & 0xFF;
        if (kind < 1 || kind > 6) return false;
        old = 16 + kind;
        w &= 0xFFFF00FFu;
    } else if (op >= 22 && op <= 28) old = op + 1;
    else if (op == 29) old = 30;
    else if (op == 31) old = 31;
    else return false;
    w = (w & 0x00FFFFFFu) | ((old | (b & 0xE0u)) << 24);
    return true;
}

// The line of the first "call.i NAME" of the text (1 when none is found).
int CallLine(const std::string& text, const std::string& name) {
    int line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Cuts the line at its comment, so a call that is commented out does not match.
        const std::string l = text.substr(start, std::min(end, text.find(';', start)) - start);
        const size_t call = l.find("call.i");
        if (call != std::string::npos) {
            // The name must end where the match ends: looking for "draw" must not stop at "call.i
            // draw_text".
            size_t at = l.find_first_not_of(" \t", call + 6);
            if (at != std::string::npos && l.compare(at, name.size(), name) == 0 &&
                (at + name.size() == l.size() || !IsIdentChar(l[at + name.size()])))
                return line;
        }
        start = end + 1;
    }
    return 1;
}

}  // namespace

// Strings, warnings and the SCPT chunk can already have been added when a later step fails, so a
// false result does not mean the builder is unchanged.
bool GameBuilder_AddCode(CGameBuilder& builder, const GameCodeDesc& desc, std::string* error,
                         AsmOutput* assembled) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const bool format15 = builder.header.version >= 15;

    // Declared variables first (their records keep this order), then built-ins as met.
    std::vector<NameRecord> vars;
    // If a name is declared twice the later record receives the uses; the earlier one is still
    // written to VARI, with a count of 0.
    std::map<std::string, size_t> declared;
    for (const CodeVariableDesc& v : desc.variables) {
        NameRecord r;
        r.name = v.name;
        r.kind = v.kind;
        r.index = v.index;
        declared[v.name] = vars.size();
        vars.push_back(r);
    }
    std::string text, why;
    if (!ReplaceVariableNames(desc.assembly, vars, declared, desc.checkNames, text, why)) return fail(why);

    std::vector<NameRecord> funcs;
    std::map<std::string, size_t> funcIndex;
    std::map<std::string, bool> scripts;
    for (const CodeScriptDesc& s : desc.scripts)
        if (!s.name.empty()) scripts[s.name] = true;
    // Extension functions bind by name at load, as scripts do.
    for (const std::string& name : desc.extensionFunctions) scripts.emplace(name, true);
    AsmNames names;
    names.constant = [&](const std::string& name, double& value) {
        // An ambiguous name is refused before either meaning is looked up, so the callback below
        // can explain the clash. The game's own constants come next and win over the engine's.
        if (desc.ambiguous.count(name) != 0) return false;
        auto it = desc.constants.find(name);
        if (it != desc.constants.end()) {
            value = it->second;
            return true;
        }
        return EngineNames_Constant(name, value);
    };
    names.unknownConstant = [&](const std::string& name) {
        auto it = desc.ambiguous.find(name);
        if (it != desc.ambiguous.end())
            return name + " names both " + it->second + ": rename one, code cannot tell which it means";
        std::vector<std::string> own;
        for (const auto& [constant, value] : desc.constants) own.push_back(constant);
        const std::string near = EngineNames_Nearest(name, false, own);
        return "unknown constant " + name + (near.empty() ? "" : " (did you mean " + near + "?)");
    };
    const AsmNames engine = Asm_EngineNames();
    // Built-ins the runner registers on a placeholder, in the order first called.
    std::vector<std::string> unavailable;
    names.function = [&](const std::string& name, int32_t argc, int32_t& id, std::string& reason) {
        if (desc.checkNames && scripts.count(name) == 0) {
            int32_t builtin = -1;
            const EngineFunction* f = EngineNames_Function(name, &builtin);
            if (f != nullptr && !f->available &&
                std::find(unavailable.begin(), unavailable.end(), name) == unavailable.end())
                unavailable.push_back(name);
        }
        // Scripts and extension functions skip the engine's check, even when they share a
        // built-in's name. The id the engine reports is not kept: accepted names all get a
        // placeholder, since the file binds functions by name.
        if (desc.checkNames && scripts.count(name) == 0 && !engine.function(name, argc, id, reason)) {
            // A name that is no built-in: the reason names the scripts too.
            if (EngineNames_Function(name) == nullptr) {
                std::vector<std::string> own;
                own.reserve(scripts.size());
                for (const auto& [script, present] : scripts) own.push_back(script);
                const std::string near = EngineNames_Nearest(name, true, own);
                reason = "unknown function " + name + ": neither a built-in of the runner nor a script of this game" +
                         (near.empty() ? "" : " (did you mean " + near + "?)");
            }
            return false;
        }
        auto it = funcIndex.find(name);
        size_t k;
        if (it == funcIndex.end()) {
            k = funcs.size();
            NameRecord r;
            r.name = name;
            funcs.push_back(r);
            funcIndex[name] = k;
        } else {
            k = it->second;
        }
        id = static_cast<int32_t>(kFunctionPlaceholder + k);
        return true;
    };
    AsmOutput out;
    if (!Asm_Assemble(text, out, why, names)) return fail(why);
    for (const std::string& name : unavailable) {
        std::string warning = "line " + std::to_string(CallLine(desc.assembly, name)) + ": warning: ";
        warning += name;
        warning += " is not available yet: the runner only reports \"";
        warning += name;
        warning += ": not available yet\" when it is called";
        builder.Warn(warning);
    }
    // Copied before strings and chains are patched in, so the caller sees the assembler's own
    // string indices and the placeholders.
    if (assembled != nullptr) *assembled = out;

    const size_t n = out.codeWords.size();
    // String constants go to the file's strings chunk: the assembler's table indices become
    // the builder's.
    std::vector<int32_t> stringIndex;
    for (uint32_t at : out.stringOffsets) {
        // Stays 0 when the four length bytes do not fit, and the bounds test below then fails, as
        // at + 4 is already past the end.
        uint32_t length = 0;
        if (at + 4 <= out.data.size()) std::memcpy(&length, out.data.data() + at, 4);
        if (at + 4 + static_cast<size_t>(length) > out.data.size()) return fail("assembler string table is malformed");
        stringIndex.push_back(builder.AddString(std::string(reinterpret_cast<const char*>(out.data.data()) + at + 4, length)));
    }
    for (std::vector<uint32_t>& entry : out.codeWords) {
        for (size_t j = 0; j < entry.size();) {
            const uint32_t w = entry[j];
            const size_t len = static_cast<size_t>(VM_InstructionLength(w)) / 4;
            if ((w >> 24) == OP_PUSH && VM_Type1(w) == VT_STRING && j + 1 < entry.size() && entry[j + 1] < stringIndex.size())
                entry[j + 1] = static_cast<uint32_t>(stringIndex[entry[j + 1]]);
            // Steps by whole instructions, so an operand is not read as an opcode. The minimum
            // step of 1 keeps a reported length of 0 from looping forever.
            j += len > 0 ? len : 1;
        }
    }
    // Payload positions of each entry's bytecode.
    std::vector<uint32_t> blockPos(n);
    // A count and one offset per entry come first. Format 15 then has all 20-byte entry heads
    // before any code, while older formats put an 8-byte head (name, size) before each entry's
    // code. With two entries the first code word is at 4 + 8 + 40 = 52, or at 4 + 8 + 8 = 20 in
    // the older layout.
    uint32_t pos = 4 + 4 * static_cast<uint32_t>(n);
    if (format15) {
        pos += 20 * static_cast<uint32_t>(n);
        for (size_t i = 0; i < n; ++i) {
            blockPos[i] = pos;
            pos += 4 * static_cast<uint32_t>(out.codeWords[i].size());
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            blockPos[i] = pos + 8;
            pos += 8 + 4 * static_cast<uint32_t>(out.codeWords[i].size());
        }
    }

    // Find the references and chain them: each operand holds the distance to the next one.
    std::vector<std::vector<uint32_t>> words = out.codeWords;
    struct RefAt {
        size_t entry, word;
    };
    // Lets the CODE writer recognise the word where a chain starts and put a label there, which
    // VARI and FUNC then refer to.
    std::map<uint32_t, std::pair<char, size_t>> firstAt;  // payload position -> (kind, record)
    std::vector<std::vector<RefAt>> varRefs(vars.size()), funcRefs(funcs.size());
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < words[i].size();) {
            const uint32_t w = words[i][j];
            const size_t len = static_cast<size_t>(VM_InstructionLength(w)) / 4;
            if (VM_HasOperand(w) && j + 1 < words[i].size()) {
                const uint32_t operand = words[i][j + 1];
                if (HasVariableOperand(w)) {
                    const uint32_t id = operand & VAROP_ID_MASK;
                    // Operands outside the placeholder range, such as ids written as plain
                    // numbers, join no chain and keep their value.
                    if (id >= kVariablePlaceholder && id - kVariablePlaceholder < vars.size())
                        varRefs[id - kVariablePlaceholder].push_back({i, j});
                } else if ((w >> 24) == OP_CALL && operand >= kFunctionPlaceholder &&
                           operand - kFunctionPlaceholder < funcs.size()) {
                    funcRefs[operand - kFunctionPlaceholder].push_back({i, j});
                }
            }
            j += len > 0 ? len : 1;
        }
    }
    // Must come after the reference scan, which tests the newer opcodes. For the same reason the
    // length is taken from the word before it is converted.
    if (!format15) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < words[i].size();) {
                const uint32_t w = words[i][j];
                const size_t len = static_cast<size_t>(VM_InstructionLength(w)) / 4;
                if (!ToOldEncoding(words[i][j]))
                    return fail("entry " + out.codeNames[i] + ": instruction " + std::to_string(j) +
                                " has no form in formats below 15");
                j += len > 0 ? len : 1;
            }
        }
    }
    // Distances run from instruction word to instruction word, although they are stored in the
    // operand after it. Uses at 52, 76 and 100 store 24, 24 and 0; the 0 ends the chain, and the
    // record's count says how many uses to follow.
    auto chain = [&](std::vector<RefAt>& refs, NameRecord& rec, bool variable, size_t k) {
        for (size_t r = 0; r < refs.size(); ++r) {
            const uint32_t here = blockPos[refs[r].entry] + 4 * static_cast<uint32_t>(refs[r].word);
            rec.refs.push_back(here);
            uint32_t next = 0;
            if (r + 1 < refs.size()) next = blockPos[refs[r + 1].entry] + 4 * static_cast<uint32_t>(refs[r + 1].word) - here;
            uint32_t& operand = words[refs[r].entry][refs[r].word + 1];
            // A call's operand is replaced whole. A variable's keeps its top bits, four in format
            // 15 and three below it, and just the bits under them take the distance.
            if (!variable) operand = next;
            else if (format15) operand = (operand & 0xF0000000u) | (next & 0x0FFFFFFFu);
            else operand = (operand & 0xE0000000u) | (next & 0x1FFFFFFFu);
        }
        if (!refs.empty()) firstAt[rec.refs[0]] = {variable ? 'v' : 'f', k};
    };
    for (size_t k = 0; k < vars.size(); ++k) chain(varRefs[k], vars[k], true, k);
    for (size_t k = 0; k < funcs.size(); ++k) chain(funcRefs[k], funcs[k], false, k);

    // SCPT.
    {
        CChunkBuilder& c = builder.AddChunk("SCPT");
        c.U32(static_cast<uint32_t>(desc.scripts.size()));
        for (size_t i = 0; i < desc.scripts.size(); ++i) {
            // An empty script keeps its slot as offset 0, so the scripts after it keep their ids.
            if (desc.scripts[i].name.empty()) c.U32(0);
            else c.Ref("script" + std::to_string(i));
        }
        for (size_t i = 0; i < desc.scripts.size(); ++i) {
            const CodeScriptDesc& s = desc.scripts[i];
            if (s.name.empty()) continue;
            int32_t index = -1;
            // The search runs to the end, so among entries of the same name the last one is taken.
            for (size_t e = 0; e < n; ++e)
                if (out.codeNames[e] == s.code) index = static_cast<int32_t>(e);
            if (index < 0) return fail("script " + s.name + " names no code entry " + s.code);
            c.Label("script" + std::to_string(i)).Text(s.name).I32(index);
        }
    }
    // CODE.
    {
        CChunkBuilder& c = builder.AddChunk("CODE");
        c.U32(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) c.Ref("code" + std::to_string(i));
        auto writeWords = [&](size_t i) {
            for (size_t j = 0; j < words[i].size(); ++j) {
                // Compares the real write position with the predicted one. If the layout written
                // here drifts from blockPos, the label is missed and the record's reference has no
                // target.
                auto it = firstAt.find(c.Pos());
                if (it != firstAt.end())
                    c.Label(std::string(it->second.first == 'v' ? "vref" : "fref") + std::to_string(it->second.second));
                c.U32(words[i][j]);
            }
        };
        for (size_t i = 0; i < n; ++i) {
            const uint32_t bytes = 4 * static_cast<uint32_t>(words[i].size());
            c.Label("code" + std::to_string(i)).Text(out.codeNames[i]).U32(bytes);
            if (format15) {
                const size_t at = out.codeOffsets[i];
                // These two 16-bit fields of the entry head are taken over from the assembler's
                // image, at bytes 8 and 10 of its own entry record.
                c.U16(ReadU16(out.data, at + 8)).U16(ReadU16(out.data, at + 10));
                c.RelRef("codeblock" + std::to_string(i)).U32(0);
            } else {
                writeWords(i);
            }
        }
        if (format15) {
            // The blocks follow once all heads are written, in entry order and without gaps, as
            // blockPos assumes.
            for (size_t i = 0; i < n; ++i) {
                c.Label("codeblock" + std::to_string(i));
                writeWords(i);
            }
        }
    }
    // VARI.
    {
        CChunkBuilder& c = builder.AddChunk("VARI");
        if (format15) {
            // Each is the highest index plus one, not a count of records: globals with indices 0
            // and 3 give 4. Built-ins, of kind -6, add to none of them.
            int32_t globals = 0, instances = 0, locals = 0;
            for (const NameRecord& r : vars) {
                if (r.kind == -5 && r.index + 1 > globals) globals = r.index + 1;
                if (r.kind == -1 && r.index + 1 > instances) instances = r.index + 1;
                if (r.kind == -7 && r.index + 1 > locals) locals = r.index + 1;
            }
            c.I32(globals).I32(instances).I32(locals);
        }
        for (size_t k = 0; k < vars.size(); ++k) {
            const NameRecord& r = vars[k];
            c.Text(r.name);
            if (format15) c.I32(r.kind).I32(r.index);
            c.I32(static_cast<int32_t>(r.refs.size()));
            // A declared variable that the code does not use still gets a record, with count 0 and
            // no chain head, because no label was placed for it.
            if (r.refs.empty()) c.U32(0);
            else c.Ref("vref" + std::to_string(k));
        }
    }
    // FUNC.
    {
        CChunkBuilder& c = builder.AddChunk("FUNC");
        // Older formats have no count in front; the records start at once.
        if (format15) c.U32(static_cast<uint32_t>(funcs.size()));
        for (size_t k = 0; k < funcs.size(); ++k) {
            c.Text(funcs[k].name).I32(static_cast<int32_t>(funcs[k].refs.size()));
            if (funcs[k].refs.empty()) c.U32(0);
            else c.Ref("fref" + std::to_string(k));
        }
        if (format15) c.U32(0);  // no local-name tables
    }
    return true;
}
