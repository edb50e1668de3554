#include "GameBuilder_Code.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "Assembler.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "vm/VM_Bytecode.h"

namespace {

// Placeholders the assembler writes for names; the chains replace them.
constexpr uint32_t kVariablePlaceholder = 200000000u;
constexpr uint32_t kFunctionPlaceholder = 0x70000000u;

struct NameRecord {
    std::string name;
    int32_t kind = -6;  // -6: a built-in variable bound by name
    int32_t index = -6;
    std::vector<uint32_t> refs;  // payload positions of the referring instructions in the CODE chunk
};

bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces "$name" outside quotes and comments by "#placeholder".
std::string ReplaceVariableNames(const std::string& text, std::vector<NameRecord>& vars,
                                 const std::map<std::string, size_t>& declared) {
    std::map<std::string, size_t> index = declared;
    std::string out;
    bool quoted = false, comment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            quoted = comment = false;
        } else if (!comment && c == '"' && (i == 0 || text[i - 1] != '\\')) {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            comment = true;
        } else if (!quoted && !comment && c == '$') {
            size_t j = i + 1;
            while (j < text.size() && IsIdentChar(text[j])) ++j;
            std::string name = text.substr(i + 1, j - i - 1);
            if (!name.empty()) {
                auto it = index.find(name);
                size_t k;
                if (it == index.end()) {
                    k = vars.size();
                    NameRecord r;
                    r.name = name;
                    vars.push_back(r);
                    index[name] = k;
                } else {
                    k = it->second;
                }
                out += "#" + std::to_string(kVariablePlaceholder + k);
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

uint16_t ReadU16(const std::vector<uint8_t>& d, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= d.size()) std::memcpy(&v, d.data() + at, 2);
    return v;
}

bool HasVariableOperand(uint32_t w) {
    uint32_t b = w >> 24;
    if (b == OP_PUSHLOC || b == OP_PUSHGLB || b == OP_PUSHBLTN || b == OP_POP) return true;
    return b == OP_PUSH && VM_Type1(w) == VT_VARIABLE;
}

// The encoding of format 14 and below for one instruction word; false when the instruction has
// no form there.
bool ToOldEncoding(uint32_t& w) {
    const uint32_t b = w >> 24;
    const uint32_t op = b & 0x1F;
    uint32_t old;
    if (op == 0) old = 0;
    else if (op >= 5 && op <= 20) old = op - 4;
    else if (op == 21) {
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

}  // namespace

int32_t GameCode_EntryIndex(const GameCodeDesc& code, const std::string& name) {
    // Entry names in order of ".code" lines.
    int32_t index = 0;
    size_t at = 0;
    while ((at = code.assembly.find(".code", at)) != std::string::npos) {
        size_t p = at + 5;
        while (p < code.assembly.size() && (code.assembly[p] == ' ' || code.assembly[p] == '\t')) ++p;
        size_t e = p;
        while (e < code.assembly.size() && !std::isspace(static_cast<unsigned char>(code.assembly[e]))) ++e;
        if (code.assembly.substr(p, e - p) == name) return index;
        ++index;
        at = e;
    }
    return -1;
}

bool GameBuilder_AddCode(CGameBuilder& builder, const GameCodeDesc& desc, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const bool format15 = builder.header.version >= 15;

    // Declared variables first (their records keep this order), then built-ins as met.
    std::vector<NameRecord> vars;
    std::map<std::string, size_t> declared;
    for (const CodeVariableDesc& v : desc.variables) {
        NameRecord r;
        r.name = v.name;
        r.kind = v.kind;
        r.index = v.index;
        declared[v.name] = vars.size();
        vars.push_back(r);
    }
    const std::string text = ReplaceVariableNames(desc.assembly, vars, declared);

    std::vector<NameRecord> funcs;
    std::map<std::string, size_t> funcIndex;
    AsmNameResolver resolver = [&](const std::string& name, int32_t& id) {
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
    std::string why;
    if (!Asm_Assemble(text, out, why, resolver)) return fail(why);

    const size_t n = out.codeWords.size();
    // String constants go to the file's strings chunk: the assembler's table indices become
    // the builder's.
    std::vector<int32_t> stringIndex;
    for (uint32_t at : out.stringOffsets) {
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
            j += len > 0 ? len : 1;
        }
    }
    // Payload positions of each entry's bytecode.
    std::vector<uint32_t> blockPos(n);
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
    auto chain = [&](std::vector<RefAt>& refs, NameRecord& rec, bool variable, size_t k) {
        for (size_t r = 0; r < refs.size(); ++r) {
            const uint32_t here = blockPos[refs[r].entry] + 4 * static_cast<uint32_t>(refs[r].word);
            rec.refs.push_back(here);
            uint32_t next = 0;
            if (r + 1 < refs.size()) next = blockPos[refs[r + 1].entry] + 4 * static_cast<uint32_t>(refs[r + 1].word) - here;
            uint32_t& operand = words[refs[r].entry][refs[r].word + 1];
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
            if (desc.scripts[i].name.empty()) c.U32(0);
            else c.Ref("script" + std::to_string(i));
        }
        for (size_t i = 0; i < desc.scripts.size(); ++i) {
            const CodeScriptDesc& s = desc.scripts[i];
            if (s.name.empty()) continue;
            int32_t index = -1;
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
                c.U16(ReadU16(out.data, at + 8)).U16(ReadU16(out.data, at + 10));
                c.RelRef("codeblock" + std::to_string(i)).U32(0);
            } else {
                writeWords(i);
            }
        }
        if (format15) {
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
            if (r.refs.empty()) c.U32(0);
            else c.Ref("vref" + std::to_string(k));
        }
    }
    // FUNC.
    {
        CChunkBuilder& c = builder.AddChunk("FUNC");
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

namespace {

struct PendingCode {
    GameCodeDesc desc;
};

std::map<const CGameBuilder*, PendingCode>& Pending() {
    static auto* pending = new std::map<const CGameBuilder*, PendingCode>();
    return *pending;
}

}  // namespace

void GameDesc_RegisterCodeDirectives() {
    // Declarations left by a description that failed before its code block are forgotten.
    Pending().clear();
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("variable", [](CGameBuilder& b, const std::vector<std::string>& w, CDescReader&,
                                         std::string* error) {
        int64_t index = 0;
        if (w.size() != 4 || !GameDesc_Number(w[3], index) || index < 0 || index > 0xFFFFFF ||
            (w[1] != "global" && w[1] != "instance" && w[1] != "local")) {
            if (error) *error = "variable needs global|instance|local NAME INDEX";
            return false;
        }
        CodeVariableDesc v;
        v.kind = w[1] == "global" ? -5 : w[1] == "instance" ? -1 : -7;
        v.name = w[2];
        v.index = static_cast<int32_t>(index);
        Pending()[&b].desc.variables.push_back(v);
        return true;
    });
    GameDesc_AddDirective("script", [](CGameBuilder& b, const std::vector<std::string>& w, CDescReader&,
                                       std::string* error) {
        if (w.size() == 2 && w[1] == "-") {
            Pending()[&b].desc.scripts.push_back(CodeScriptDesc());
            return true;
        }
        if (w.size() != 3) {
            if (error) *error = "script needs NAME CODE_ENTRY_NAME (or -)";
            return false;
        }
        Pending()[&b].desc.scripts.push_back({w[1], w[2]});
        return true;
    });
    GameDesc_AddDirective("code", [](CGameBuilder& b, const std::vector<std::string>&, CDescReader& reader,
                                     std::string* error) {
        PendingCode pending = Pending()[&b];
        Pending().erase(&b);
        std::string line;
        bool ended = false;
        while (reader.NextLine(line)) {
            size_t s = line.find_first_not_of(" \t\r");
            size_t e = line.find_last_not_of(" \t\r");
            if (s != std::string::npos && line.substr(s, e - s + 1) == "end") {
                ended = true;
                break;
            }
            pending.desc.assembly += line + "\n";
        }
        if (!ended) {
            if (error) *error = "code block without \"end\"";
            return false;
        }
        return GameBuilder_AddCode(b, pending.desc, error);
    });
}
