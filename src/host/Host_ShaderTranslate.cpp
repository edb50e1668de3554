/*
 * Turns HLSL vertex and pixel programs into desktop GLSL: glslang compiles the text to SPIR-V,
 * Module indexes its instructions, LayOut replaces locations, bindings and offsets with fixed ones
 * and records the constants, and ToGlsl has SPIRV-Cross write the text and appends a main of its
 * own. The list functions run these steps in forked children that send marks and answers back
 * through a pipe, so a program that crashes or hangs fails alone. Answers come in list order and
 * carry no index. The time limit and the child hook are plain globals read while a list runs, so
 * they are to be set beforehand.
 */
#include "host/Host_ShaderTranslate.h"

#include "host/Host_Bytes.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_SANITIZED 1
#endif
#endif
#if defined(KORVANE_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// SPIR-V numbers the pass uses.
enum : uint32_t {
    kOpName = 5,
    kOpMemberName = 6,
    kOpTypeBool = 20,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeImage = 25,
    kOpTypeSampler = 26,
    kOpTypeSampledImage = 27,
    kOpTypeArray = 28,
    kOpTypeRuntimeArray = 29,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpVariable = 59,
    kOpDecorate = 71,
    kOpMemberDecorate = 72,
    kOpDecorateString = 5632,
};
enum : uint32_t {
    kDecBlock = 2,
    kDecRowMajor = 4,
    kDecArrayStride = 6,
    kDecMatrixStride = 7,
    kDecBuiltIn = 11,
    kDecLocation = 30,
    kDecBinding = 33,
    kDecOffset = 35,
    kDecUserSemantic = 5635,
};
enum : uint32_t { kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2, kStorageOutput = 3 };
enum : uint32_t { kBuiltInPosition = 0, kBuiltInPointSize = 1, kBuiltInFragCoord = 15, kBuiltInFragDepth = 22 };

struct Semantic {
    std::string name;  // upper case, without the index
    int32_t index = 0;
};

// "TexCoord3" gives TEXCOORD and 3, and "COLOR" gives COLOR and 0. An index of more than three
// digits becomes 1000, which lies outside every range the location functions accept; the limit
// also keeps std::stoi from throwing on a number too large for an int.
Semantic SplitSemantic(const std::string& text) {
    Semantic s;
    size_t end = text.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
    for (size_t i = 0; i < end; ++i) s.name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (end < text.size() && text.size() - end <= 3)
        s.index = std::stoi(text.substr(end));
    else if (end < text.size())
        s.index = 1000;
    return s;
}

// The location of a semantic that passes from the vertex to the pixel stage, or -1.
int32_t VaryingLocation(const Semantic& s) {
    // The ranges do not overlap: TEXCOORD takes 0 to 15, COLOR 16 and 17, NORMAL 18 and 19, the
    // next three 20 to 22, and POSITION1 to POSITION3 take 23 to 25. Vertex outputs and pixel
    // inputs both come through here, so the two stages meet by semantic, whatever order their
    // structs declare.
    if (s.name == "TEXCOORD" && s.index < 16) return s.index;
    if (s.name == "COLOR" && s.index < 2) return 16 + s.index;
    if (s.name == "NORMAL" && s.index < 2) return 18 + s.index;
    if (s.name == "TANGENT" && s.index == 0) return 20;
    if (s.name == "BINORMAL" && s.index == 0) return 21;
    if (s.name == "FOG" && s.index == 0) return 22;
    if (s.name == "POSITION" && s.index >= 1 && s.index < 4) return 22 + s.index;
    return -1;
}

// The text with its comments blanked out (lengths and line breaks kept).
std::string WithoutComments(const char* text, size_t length) {
    std::string s(text, length);
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '/' && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') s[i++] = ' ';
        } else if (s[i] == '/' && s[i + 1] == '*') {
            s[i] = s[i + 1] = ' ';
            i += 2;
            while (i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/')) {
                if (s[i] != '\n') s[i] = ' ';
                ++i;
            }
            // The loop stopped on the closing star. Its slash is blanked with it, or a slash right
            // after the comment would join it and look like a line comment.
            if (i < s.size()) s[i] = ' ';
            if (i + 1 < s.size()) s[i + 1] = ' ';
        }
    }
    return s;
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The registers the text names for its globals: "NAME [..] : register(cN)" and (sN), by name.
void ScanRegisters(const char* text, size_t length, std::map<std::string, int32_t>& constants,
                   std::map<std::string, int32_t>& samplers) {
    // Works on the text because the names and numbers are matched to the module later, by LayOut.
    // Each "register" found is read forwards for its kind and number and backwards for the name; a
    // place that does not fit the pattern is passed over.
    const std::string s = WithoutComments(text, length);
    const std::string word = "register";
    size_t at = 0;
    while ((at = s.find(word, at)) != std::string::npos) {
        const size_t start = at;
        at += word.size();
        // Takes the word only when it stands alone, not as part of a name such as "myregister" or
        // "register_count".
        if ((start > 0 && IsIdentChar(s[start - 1])) || (at < s.size() && IsIdentChar(s[at]))) continue;
        // Forwards: "( letter digits".
        size_t f = at;
        while (f < s.size() && std::isspace(static_cast<unsigned char>(s[f]))) ++f;
        if (f >= s.size() || s[f] != '(') continue;
        ++f;
        while (f < s.size() && std::isspace(static_cast<unsigned char>(s[f]))) ++f;
        if (f >= s.size()) continue;
        const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(s[f++])));
        int64_t number = 0;
        size_t digits = 0;
        // Six digits at most keep the number at 999999 or below, so the later cast to 32 bits is
        // exact. LayOut checks it against the real range.
        while (f < s.size() && std::isdigit(static_cast<unsigned char>(s[f])) && digits < 6) {
            number = number * 10 + (s[f++] - '0');
            ++digits;
        }
        if (digits == 0 || (kind != 'c' && kind != 's')) continue;
        // Backwards: ":", any "[..]" groups, the name.
        size_t b = start;
        auto skipSpace = [&] {
            while (b > 0 && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
        };
        skipSpace();
        if (b == 0 || s[b - 1] != ':') continue;
        --b;
        skipSpace();
        // Goes back over array sizes, one group a round: for "Offsets[4][2] : register(c8)" it
        // passes "[2]", then "[4]", and the name left is "Offsets", stored with 8.
        while (b > 0 && s[b - 1] == ']') {
            while (b > 0 && s[b - 1] != '[') --b;
            if (b > 0) --b;
            skipSpace();
        }
        const size_t nameEnd = b;
        while (b > 0 && IsIdentChar(s[b - 1])) --b;
        if (b == nameEnd) continue;
        (kind == 'c' ? constants : samplers)[s.substr(b, nameEnd - b)] = static_cast<int32_t>(number);
    }
}

// A SPIR-V module read as instructions, with what the pass needs to know of its ids.
struct Module {
    // The instructions below refer to this array by position, so it must not change while they are
    // in use; LayOut builds its result apart and swaps it in last.
    std::vector<uint32_t> words;
    struct Inst {
        size_t at;  // word index
        uint32_t op, count;
    };
    std::vector<Inst> insts;
    std::map<uint32_t, std::string> names;
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    // Semantics by variable id, as written in the source. LayOut refuses a stage input or output
    // that is neither built in nor listed here.
    std::map<uint32_t, std::string> semantics;
    std::set<uint32_t> builtIns, blocks;
    std::map<std::pair<uint32_t, uint32_t>, bool> memberRowMajor;
    std::map<uint32_t, size_t> typeInst;     // id -> instruction index of its type declaration
    std::map<uint32_t, uint32_t> constants;  // id -> value of a 32-bit integer constant
    struct Var {
        uint32_t id, pointerType, storage;
    };
    std::vector<Var> vars;

    const uint32_t* Words(const Inst& i) const { return words.data() + i.at; }
    // SPIR-V packs a string four characters to a word, lowest byte first, up to a zero byte: the
    // word 0x6E69616D reads as "main". `from` is the word where the string starts, and `count`
    // bounds the reading when no zero comes.
    static std::string Text(const uint32_t* w, uint32_t count, uint32_t from) {
        std::string s;
        for (uint32_t k = from; k < count; ++k)
            for (int b = 0; b < 4; ++b) {
                const char c = static_cast<char>((w[k] >> (8 * b)) & 0xFF);
                if (c == '\0') return s;
                s += c;
            }
        return s;
    }
    // Goes once over the instructions after the header's five words and files what later steps
    // look up. Each instruction is checked for its own length before its operands are read, so a
    // short one is listed but not indexed. False means the words do not divide into whole
    // instructions.
    bool Read() {
        if (words.size() < 5) return false;
        for (size_t at = 5; at < words.size();) {
            // The low half of the first word is the operation and the high half the length in
            // words, that word included: 0x0004003B is a kOpVariable (59) of 4 words.
            const uint32_t op = words[at] & 0xFFFF, count = words[at] >> 16;
            // A length of zero would keep the loop on the same word for good, and one past the end
            // would read outside the array.
            if (count == 0 || at + count > words.size()) return false;
            const uint32_t* w = words.data() + at;
            insts.push_back({at, op, count});
            if (op == kOpName && count >= 3) names[w[1]] = Text(w, count, 2);
            if (op == kOpMemberName && count >= 4) memberNames[{w[1], w[2]}] = Text(w, count, 3);
            if (op == kOpDecorateString && count >= 4 && w[2] == kDecUserSemantic) semantics[w[1]] = Text(w, count, 3);
            if (op == kOpDecorate && count >= 3 && w[2] == kDecBuiltIn) builtIns.insert(w[1]);
            if (op == kOpDecorate && count >= 3 && w[2] == kDecBlock) blocks.insert(w[1]);
            if (op == kOpMemberDecorate && count >= 4 && w[3] == kDecRowMajor) memberRowMajor[{w[1], w[2]}] = true;
            if (op >= 19 && op <= 39 && count >= 2) typeInst[w[1]] = insts.size() - 1;
            // Keeps the first word of the value only, which is the whole of a 32-bit constant.
            // ShapeOf looks array lengths up here.
            if (op == kOpConstant && count >= 4) constants[w[2]] = w[3];
            if (op == kOpVariable && count >= 4) vars.push_back({w[2], w[1], w[3]});
            at += count;
        }
        return true;
    }
    // Null for an id that declares no type, with *op and *count left as they were. The pointer
    // leads to the whole instruction: word 0 is the operation, word 1 the id, and the type's own
    // operands start at word 2.
    const uint32_t* Type(uint32_t id, uint32_t* op, uint32_t* count) const {
        auto it = typeInst.find(id);
        if (it == typeInst.end()) return nullptr;
        const Inst& i = insts[it->second];
        *op = i.op;
        *count = i.count;
        return Words(i);
    }
    // The type a pointer type points to.
    uint32_t Pointee(uint32_t pointerType) const {
        uint32_t op = 0, count = 0;
        const uint32_t* w = Type(pointerType, &op, &count);
        // Answers 0 for anything but a pointer type. SPIR-V gives no id the value 0, so a Type
        // call on the answer then finds nothing.
        return w != nullptr && op == kOpTypePointer && count >= 4 ? w[3] : 0;
    }
};

// Whether a pointer type points to a vector of four floats.
bool IsVec4(const Module& m, uint32_t pointerType) {
    uint32_t op = 0, count = 0;
    const uint32_t* w = m.Type(m.Pointee(pointerType), &op, &count);
    // In a vector type, word 2 is the component's type and word 3 the number of components.
    if (w == nullptr || op != kOpTypeVector || w[3] != 4) return false;
    const uint32_t* e = m.Type(w[2], &op, &count);
    return e != nullptr && op == kOpTypeFloat;
}

// The shape of one constant of the register file.
struct Shape {
    // The defaults describe a single float, so ShapeOf sets only what differs from that.
    int32_t klass = HostConstClass_Scalar, type = HostConstType_Float;
    int32_t rows = 1, columns = 1, elements = 1;
    int32_t perElement = 1;  // registers of one element
    uint32_t arrayType = 0;  // the array type to give a stride, if any
    bool matrix = false;
};

bool ScalarType(const Module& m, uint32_t id, int32_t* type) {
    uint32_t op = 0, count = 0;
    const uint32_t* w = m.Type(id, &op, &count);
    if (w == nullptr) return false;
    if (op == kOpTypeFloat)
        *type = HostConstType_Float;
    else if (op == kOpTypeInt)
        *type = HostConstType_Int;
    else if (op == kOpTypeBool)
        *type = HostConstType_Bool;
    else
        return false;
    return true;
}

// Fills the shape from the type, calling itself for an array's element. It can fail with `why`
// still empty, for which LayOut puts in a general reason.
bool ShapeOf(const Module& m, uint32_t typeId, bool rowMajorDecoration, Shape* s, std::string* why) {
    uint32_t op = 0, count = 0;
    const uint32_t* w = m.Type(typeId, &op, &count);
    if (w == nullptr) return false;
    if (op == kOpTypeArray) {
        // A SPIR-V array names its length by the id of a constant, not by the number itself. A
        // length that is no plain constant is not in the map and is refused along with zero and
        // lengths over 4096.
        auto len = m.constants.find(w[3]);
        if (len == m.constants.end() || len->second == 0 || len->second > 4096) {
            *why = "unsupported array length";
            return false;
        }
        if (!ShapeOf(m, w[2], rowMajorDecoration, s, why)) return false;
        // The element has set arrayType already, so it is an array itself; the shape has room for
        // one length and one stride.
        if (s->arrayType != 0) {
            *why = "arrays of arrays are not supported as constants";
            return false;
        }
        s->elements = static_cast<int32_t>(len->second);
        s->arrayType = typeId;
        return true;
    }
    if (op == kOpTypeMatrix) {
        uint32_t cop = 0, ccount = 0;
        const uint32_t* col = m.Type(w[2], &cop, &ccount);
        if (col == nullptr || cop != kOpTypeVector || !ScalarType(m, col[2], &s->type)) return false;
        const int32_t spvColumns = static_cast<int32_t>(w[3]), spvRows = static_cast<int32_t>(col[3]);
        // glslang gives the HLSL matrix transposed; a SPIR-V RowMajor matrix is an HLSL
        // column-major one, whose registers hold its columns.
        s->matrix = true;
        // Take an HLSL float4x3: SPIR-V holds 4 columns of 3 components, so rows is 4 and columns
        // 3. Without the RowMajor decoration the registers hold the 4 rows, which takes 4
        // registers; with it they hold the 3 columns, which takes 3.
        s->rows = spvColumns;
        s->columns = spvRows;
        s->klass = rowMajorDecoration ? HostConstClass_MatrixColumns : HostConstClass_MatrixRows;
        s->perElement = rowMajorDecoration ? spvRows : spvColumns;
        return true;
    }
    if (op == kOpTypeVector) {
        if (!ScalarType(m, w[2], &s->type)) return false;
        s->klass = HostConstClass_Vector;
        s->columns = static_cast<int32_t>(w[3]);
        return true;
    }
    if (ScalarType(m, typeId, &s->type)) return true;
    *why = "unsupported constant type";
    return false;
}

int32_t ScalarBytes() { return 4; }

// The list starts with the operation, and the length is put above it: a decoration with three
// operands has 4 words, so kOpDecorate (71) becomes 0x00040047.
void Emit(std::vector<uint32_t>& out, std::initializer_list<uint32_t> words) {
    out.push_back(static_cast<uint32_t>(words.size()) << 16 | *words.begin());
    out.insert(out.end(), words.begin() + 1, words.end());
}

// Lowest free run of `count` registers of a file, or -1.
int32_t LowestFree(const std::vector<bool>& used, int32_t count) {
    const int32_t n = static_cast<int32_t>(used.size());
    // First fit from register 0. With 0, 1 and 3 taken, a run of 2 starts at 4, as 2 alone is too
    // short. A run longer than the file never enters the loop and gives -1.
    for (int32_t r = 0; r + count <= n; ++r) {
        bool free = true;
        for (int32_t k = 0; k < count && free; ++k) free = !used[static_cast<size_t>(r + k)];
        if (free) return r;
    }
    return -1;
}

// The answer is false in each case, so callers can return the call itself. Fields of `out` other
// than the log keep what they held.
bool Fail(HostShaderTranslation* out, const std::string& why) {
    out->log = why + "\n";
    return false;
}

// A log as the failure's text (without its last line break), or `none` when it is empty.
std::string LogText(const std::string& log, const char* none) {
    if (log.empty()) return none;
    return log.back() == '\n' ? log.substr(0, log.size() - 1) : log;
}

// Indexed by the stage, so the order here has to follow that enum's values.
const char* const kBlockNames[2] = {"kz_VertexConstants", "kz_PixelConstants"};

// Rewrites the module's layout as the pass describes (see the header); the new names of the
// objects SPIRV-Cross should write are given back.
bool LayOut(HostShaderStage stage, const char* text, size_t length, Module& m, HostShaderTranslation* out,
            std::vector<std::pair<uint32_t, std::string>>* renames) {
    std::map<std::string, int32_t> cRegs, sRegs;
    ScanRegisters(text, length, cRegs, sRegs);
    // Holds whole instructions one after another, ready to be put into the module in one piece.
    std::vector<uint32_t> add;                                      // new decorations
    std::set<std::pair<uint32_t, uint32_t>> dropDecor;              // (target, decoration) to remove
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> dropMember;  // (struct, member, decoration)
    std::set<uint32_t> usedLocations;

    for (const Module::Var& v : m.vars) {
        if (v.storage != kStorageInput && v.storage != kStorageOutput) continue;
        // A variable that carries a built-in decoration already needs no location and keeps what
        // it has.
        if (m.builtIns.count(v.id)) continue;
        auto sem = m.semantics.find(v.id);
        const std::string name = m.names.count(v.id) ? m.names.at(v.id) : "?";
        if (sem == m.semantics.end()) return Fail(out, "no semantic on " + name);
        const Semantic s = SplitSemantic(sem->second);
        const bool input = v.storage == kStorageInput;
        int32_t location = -1;
        // UINT32_MAX stands for none, because 0 is a real built-in, the position.
        uint32_t builtIn = UINT32_MAX;
        if (stage == HostShaderStage_Vertex && input) {
            location = Host_AttributeLocation(s.name.c_str(), s.index);
        } else if (stage == HostShaderStage_Vertex) {
            if ((s.name == "POSITION" || s.name == "SV_POSITION") && s.index == 0)
                builtIn = kBuiltInPosition;
            else if (s.name == "PSIZE" && s.index == 0)
                builtIn = kBuiltInPointSize;
            else
                location = VaryingLocation(s);
        } else if (input) {
            // A pixel input of the position (one struct shared by both stages) reads the
            // fragment's window position.
            if ((s.name == "POSITION" || s.name == "SV_POSITION") && s.index == 0 && IsVec4(m, v.pointerType))
                builtIn = kBuiltInFragCoord;
            else
                location = VaryingLocation(s);
        } else {
            if ((s.name == "COLOR" || s.name == "SV_TARGET") && s.index < 4)
                location = s.index;
            else if ((s.name == "DEPTH" || s.name == "SV_DEPTH") && s.index == 0)
                builtIn = kBuiltInFragDepth;
            // The first colour output gets the name that the alpha test in kPixelEpilogue reads;
            // ToGlsl looks for the same name to choose the epilogue.
            if (location == 0) renames->push_back({v.id, "kz_colour0"});
        }
        if (builtIn == UINT32_MAX && location < 0)
            return Fail(out, std::string("unsupported ") + (input ? "input" : "output") + " semantic " + sem->second);
        // The old location goes in both cases: a built-in must not have one, and otherwise the new
        // one would stand beside it.
        dropDecor.insert({v.id, kDecLocation});
        if (builtIn != UINT32_MAX) {
            Emit(add, {kOpDecorate, v.id, kDecBuiltIn, builtIn});
        } else {
            // Bit 16 keeps inputs apart from outputs, so that input 3 (0x10003) and output 3
            // (0x00003) can stand in one program while two outputs at 3 cannot.
            const uint32_t key = static_cast<uint32_t>(location) | (input ? 0x10000u : 0u);
            if (!usedLocations.insert(key).second) return Fail(out, "semantic " + sem->second + " used twice");
            Emit(add, {kOpDecorate, v.id, kDecLocation, static_cast<uint32_t>(location)});
        }
    }

    // The register file: the uniform block of the stage's globals.
    const int32_t registers = stage == HostShaderStage_Vertex ? kHostVertexRegisters : kHostPixelRegisters;
    // One flag for each register of the stage's file. Given registers and those chosen later are
    // both marked here, so automatic placement avoids both.
    std::vector<bool> used(static_cast<size_t>(registers), false);
    std::vector<bool> stagesUsed(kHostSamplerStages, false);
    bool haveBlock = false;
    for (const Module::Var& v : m.vars) {
        if (v.storage != kStorageUniform) continue;
        const uint32_t block = m.Pointee(v.pointerType);
        uint32_t op = 0, count = 0;
        const uint32_t* w = m.Type(block, &op, &count);
        // One block holds all the globals. A second uniform variable, or one that is not a struct
        // marked as a block, ends the translation.
        if (w == nullptr || op != kOpTypeStruct || !m.blocks.count(block) || haveBlock)
            return Fail(out, "constant buffers are not supported");
        haveBlock = true;
        renames->push_back({block, kBlockNames[stage]});
        renames->push_back({v.id, std::string(kBlockNames[stage]) + "_"});
        dropDecor.insert({v.id, kDecBinding});
        // The binding is the stage's own number, so the blocks of the two stages do not share one.
        Emit(add, {kOpDecorate, v.id, kDecBinding, static_cast<uint32_t>(stage)});
        struct Member {
            uint32_t index;
            Shape shape;
            HostShaderConstant c;
            bool placed = false;
        };
        std::vector<Member> members;
        // A struct type holds its members' types from word 2 on. Writing the test as k + 2 < count
        // avoids a subtraction that would wrap for a count below 2.
        for (uint32_t k = 0; k + 2 < count; ++k) {
            Member mem;
            mem.index = k;
            auto nm = m.memberNames.find({block, k});
            mem.c.name = nm != m.memberNames.end() ? nm->second : "";
            std::string why;
            const bool rowMajor = m.memberRowMajor.count({block, k}) > 0;
            if (!ShapeOf(m, w[2 + k], rowMajor, &mem.shape, &why))
                return Fail(out, (why.empty() ? std::string("unsupported constant type") : why) + " of " + mem.c.name);
            // An array of ten float4x4 takes 4 * 10 = 40 registers.
            mem.c.registerCount = mem.shape.perElement * mem.shape.elements;
            if (mem.c.registerCount > registers) return Fail(out, "too many registers for " + mem.c.name);
            members.push_back(mem);
        }
        // Given registers first, then the lowest free run for the others, in declaration order.
        for (Member& mem : members) {
            auto given = cRegs.find(mem.c.name);
            if (given == cRegs.end()) continue;
            const int32_t r = given->second;
            if (r < 0 || r + mem.c.registerCount > registers)
                return Fail(out, "register c" + std::to_string(r) + " of " + mem.c.name + " is out of range");
            mem.c.registerIndex = r;
            mem.placed = true;
            for (int32_t k = 0; k < mem.c.registerCount; ++k) used[static_cast<size_t>(r + k)] = true;
        }
        // Runs after all given registers are marked, so that a member without one cannot take a
        // place the source names further down. With c0 and c4 given to single registers, a member
        // of four registers does not fit into c1 to c3 and goes to c5.
        for (Member& mem : members) {
            if (mem.placed) continue;
            const int32_t r = LowestFree(used, mem.c.registerCount);
            if (r < 0) return Fail(out, "no free registers for " + mem.c.name);
            mem.c.registerIndex = r;
            for (int32_t k = 0; k < mem.c.registerCount; ++k) used[static_cast<size_t>(r + k)] = true;
        }
        for (const Member& mem : members) {
            dropMember.insert({block, mem.index, kDecOffset});
            dropMember.insert({block, mem.index, kDecMatrixStride});
            // A register is 16 bytes, so c5 becomes the byte offset 80. The old offset and matrix
            // stride are dropped first, or the member would have two of each.
            Emit(add,
                 {kOpMemberDecorate, block, mem.index, kDecOffset, static_cast<uint32_t>(mem.c.registerIndex) * 16});
            // Each row or column starts a register of its own, even when it has fewer than four
            // components.
            if (mem.shape.matrix) Emit(add, {kOpMemberDecorate, block, mem.index, kDecMatrixStride, 16});
            if (mem.shape.arrayType != 0) {
                // The stride decorates the array type, not the member. An array of float4x4 gets 4
                // * 16 = 64 and an array of float 16, so each element starts on a register.
                dropDecor.insert({mem.shape.arrayType, kDecArrayStride});
                Emit(add, {kOpDecorate, mem.shape.arrayType, kDecArrayStride,
                           static_cast<uint32_t>(mem.shape.perElement) * 16});
            }
            HostShaderConstant c = mem.c;
            c.klass = mem.shape.klass;
            c.type = mem.shape.type;
            c.rows = mem.shape.rows;
            c.columns = mem.shape.columns;
            c.elements = mem.shape.elements;
            // The size of the values without padding: a float3 has 1 * 3 * 1 * 4 = 12 bytes though
            // it fills a register, and ten float4x4 have 4 * 4 * 10 * 4 = 640.
            c.bytes = c.rows * c.columns * c.elements * ScalarBytes();
            out->constants.push_back(c);
        }
    }
    // Samplers.
    std::vector<std::pair<uint32_t, HostShaderConstant>> samplers;
    for (const Module::Var& v : m.vars) {
        if (v.storage != kStorageUniformConstant) continue;
        uint32_t op = 0, count = 0;
        const uint32_t* w = m.Type(m.Pointee(v.pointerType), &op, &count);
        const std::string name = m.names.count(v.id) ? m.names.at(v.id) : "";
        // Only a texture and its sampler joined in one object are accepted; separate ones end the
        // translation.
        if (w == nullptr || op != kOpTypeSampledImage) return Fail(out, "unsupported resource " + name);
        HostShaderConstant c;
        c.name = name;
        c.klass = HostConstClass_Object;
        c.type = HostConstType_Sampler2D;
        c.registerCount = 1;
        // Marks a sampler that still needs a stage. The loop after this one gives it out once all
        // stages named in the source are reserved.
        c.registerIndex = -1;
        auto given = sRegs.find(name);
        if (given != sRegs.end()) {
            if (given->second >= kHostSamplerStages)
                return Fail(out, "register s" + std::to_string(given->second) + " of " + name + " is out of range");
            c.registerIndex = given->second;
            stagesUsed[static_cast<size_t>(c.registerIndex)] = true;
        }
        samplers.push_back({v.id, c});
    }
    for (auto& [id, c] : samplers) {
        if (c.registerIndex < 0) {
            c.registerIndex = LowestFree(stagesUsed, 1);
            if (c.registerIndex < 0) return Fail(out, "no free sampler stage for " + c.name);
            stagesUsed[static_cast<size_t>(c.registerIndex)] = true;
        }
        dropDecor.insert({id, kDecBinding});
        // The binding is the sampler stage itself, the same number that goes into registerIndex.
        Emit(add, {kOpDecorate, id, kDecBinding, static_cast<uint32_t>(c.registerIndex)});
        out->constants.push_back(c);
    }

    // The module again: the dropped decorations left out, the new ones before the first type.
    std::vector<uint32_t> words(m.words.begin(), m.words.begin() + 5);
    // SPIR-V wants decorations ahead of the type declarations, so the new ones go in just before
    // the first of those, and once only. No new ids are made, so the copied header, with its bound
    // on ids, still holds.
    bool inserted = false;
    for (const Module::Inst& i : m.insts) {
        const uint32_t* w = m.Words(i);
        if (!inserted && i.op >= 19 && i.op <= 39) {
            words.insert(words.end(), add.begin(), add.end());
            inserted = true;
        }
        // Only the module's own instructions pass through these tests; the decorations in `add`
        // were put in directly, so a dropped pair does not remove its replacement.
        if (i.op == kOpDecorate && i.count >= 3 && dropDecor.count({w[1], w[2]})) continue;
        if (i.op == kOpMemberDecorate && i.count >= 4 && dropMember.count({w[1], w[2], w[3]})) continue;
        words.insert(words.end(), w, w + i.count);
    }
    // Without a type declaration there was no place to insert, and the new layout would be lost.
    if (!inserted) return Fail(out, "empty program");
    m.words.swap(words);
    return true;
}

// The shift is multiplied by w so that it is the same after the division by w: with w = 4 and a
// shift of 0.01, x falls by 0.04 and x / w by 0.01. The y axis is turned after that, so the shift
// is measured along the unturned one.
const char* const kVertexEpilogue = R"(
uniform vec2 kz_pixelShift;
void main()
{
    kz_main();
    gl_Position.xy -= kz_pixelShift * gl_Position.w;
    gl_Position.y = -gl_Position.y;
}
)";

const char* const kPixelEpilogue = R"(
uniform bool kz_alphaTest;
uniform int kz_alphaFunc;
uniform float kz_alphaRef;
void main()
{
    kz_main();
    if (kz_alphaTest) {
        float a = floor(kz_colour0.a * 255.0 + 0.5);
        bool pass;
        switch (kz_alphaFunc) {
        case 1: pass = false; break;
        case 2: pass = a < kz_alphaRef; break;
        case 3: pass = a == kz_alphaRef; break;
        case 4: pass = a <= kz_alphaRef; break;
        case 5: pass = a > kz_alphaRef; break;
        case 6: pass = a != kz_alphaRef; break;
        case 7: pass = a >= kz_alphaRef; break;
        default: pass = true; break;
        }
        if (!pass) discard;
    }
}
)";

// For programs that write no first colour: the name kz_colour0 does not exist in them, and the
// test above would not compile.
const char* const kPixelEpilogueNoColour = R"(
void main()
{
    kz_main();
}
)";

bool ToGlsl(HostShaderStage stage, const std::vector<uint32_t>& spirv,
            const std::vector<std::pair<uint32_t, std::string>>& renames, HostShaderTranslation* out) {
    spvc_context context = nullptr;
    // The context owns whatever is made from it, the text and the error message included. Both are
    // therefore copied before it is destroyed at the end, which is also why later failures do not
    // return early.
    if (spvc_context_create(&context) != SPVC_SUCCESS) return Fail(out, "SPIRV-Cross: no context");
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* glsl = nullptr;
    // Each call needs the object made by the one before, and the chain stops at the first that
    // fails.
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS) {
        // Desktop GLSL 4.50 without Vulkan's rules, so that the bare uniforms of the epilogues are
        // allowed in the same text.
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
        spvc_compiler_install_compiler_options(compiler, options);
        bool hasColour = false;
        for (const auto& [id, name] : renames) {
            spvc_compiler_set_name(compiler, id, name.c_str());
            if (name == "kz_colour0") hasColour = true;
        }
        if (spvc_compiler_compile(compiler, &glsl) == SPVC_SUCCESS && glsl != nullptr) {
            std::string text = glsl;
            const std::string entry = "\nvoid main()\n";
            // Searches from the end, as SPIRV-Cross writes the entry point after the functions it
            // calls.
            const size_t at = text.rfind(entry);
            if (at != std::string::npos) {
                text.replace(at, entry.size(), "\nvoid kz_main()\n");
                // The program's main is now kz_main, and the epilogue supplies the main that calls
                // it. Without the rename there would be two.
                text += stage == HostShaderStage_Vertex ? kVertexEpilogue
                        : hasColour                     ? kPixelEpilogue
                                                        : kPixelEpilogueNoColour;
                out->glsl = std::move(text);
                ok = true;
            } else {
                Fail(out, "SPIRV-Cross: no entry point in its output");
            }
        }
    }
    // A reason already in the log is kept; otherwise the library's own message is used.
    if (!ok && out->log.empty()) {
        const char* error = spvc_context_get_last_error_string(context);
        Fail(out, std::string("SPIRV-Cross: ") + (error != nullptr ? error : "failed"));
    }
    spvc_context_destroy(context);
    return ok;
}

std::once_flag s_glslangInit;
std::mutex s_glslangLock;

}  // namespace

int32_t Host_AttributeLocation(const char* semantic, int32_t index) {
    const std::string s = semantic != nullptr ? semantic : "";
    if (index < 0) return -1;
    // Names are compared as they stand, in upper case, which is how SplitSemantic delivers them.
    // Other callers have to pass them so.
    if ((s == "POSITION" || s == "SV_POSITION") && index == 0) return 0;
    if (s == "NORMAL" && index == 0) return 1;
    if (s == "COLOR" && index < 2) return index == 0 ? 2 : 11;
    // TEXCOORD0 to TEXCOORD7 take 3 to 10, between COLOR0 at 2 and COLOR1 at 11.
    if (s == "TEXCOORD" && index < 8) return index == 0 ? 3 : 3 + index;
    if (s == "BLENDWEIGHT" && index == 0) return 12;
    if (s == "BLENDINDICES" && index == 0) return 13;
    if (s == "TANGENT" && index == 0) return 14;
    if (s == "BINORMAL" && index == 0) return 15;
    return -1;
}

const char* Host_UsageSemantic(int32_t usage) {
    // Indexed by the usage number. Entry 0 only fills its place, as numbers outside 1 to 14 are
    // answered before the table is read.
    static const char* const kNames[] = {"POSITION",    "POSITION",    "COLOR",   "NORMAL",  "TEXCOORD",
                                         "BLENDWEIGHT", "BLENDWEIGHT", "TANGENT", "TANGENT", "BINORMAL",
                                         "TESSFACTOR",  "POSITIONT",   "FOG",     "DEPTH",   "SAMPLE"};
    return usage >= 1 && usage <= 14 ? kNames[usage] : "POSITION";
}

namespace {

// The translation; `parsed` (when given) is called once glslang has made the SPIR-V.
bool Translate(HostShaderStage stage, const char* text, size_t length, HostShaderTranslation* out, void (*parsed)(int),
               int parsedArg) {
    *out = HostShaderTranslation{};
    if (text == nullptr || length == 0) return Fail(out, "empty program");
    // The limit of 16 MiB also keeps the cast of the length to int below exact.
    if (length > 16u * 1024 * 1024) return Fail(out, "program too long");
    std::call_once(s_glslangInit, [] { glslang::InitializeProcess(); });
    // glslang keeps per-process tables that its parse is not safe to share between threads.
    std::lock_guard<std::mutex> lock(s_glslangLock);
    const EShLanguage language = stage == HostShaderStage_Vertex ? EShLangVertex : EShLangFragment;
    const EShMessages messages =
        static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    std::vector<uint32_t> spirv;
    {
        glslang::TShader shader(language);
        const char* source = text;
        const int sourceLength = static_cast<int>(length);
        shader.setStringsWithLengths(&source, &sourceLength, 1);
        shader.setEntryPoint("main");
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        // Makes glslang write the HLSL semantics into the module as decorations. Module::Read
        // collects them, and without them LayOut would refuse the inputs and outputs.
        shader.setEnvTargetHlslFunctionality1();
        const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
        std::string log = shader.getInfoLog();
        // A message fails the program even when the parse succeeded, so a warning is enough. The
        // link and the SPIR-V step below are held to the same rule.
        if (!parsed || !log.empty()) return Fail(out, LogText(log, "HLSL parse failed"));
        // Declared after the shader it refers to, and so destroyed before it, as glslang requires.
        glslang::TProgram program;
        program.addShader(&shader);
        const bool linked = program.link(messages);
        log = program.getInfoLog();
        if (!linked || !log.empty()) return Fail(out, LogText(log, "HLSL link failed"));
        glslang::TIntermediate* intermediate = program.getIntermediate(language);
        if (intermediate == nullptr) return Fail(out, "no program");
        spv::SpvBuildLogger logger;
        glslang::SpvOptions options;
        options.disableOptimizer = true;
        glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
        log = logger.getAllMessages();
        if (!log.empty()) return Fail(out, LogText(log, ""));
    }
    // Reached only when glslang's part is over. In a child this sends the mark by which the parent
    // tells a crash in glslang from one in the steps that follow.
    if (parsed != nullptr) parsed(parsedArg);
    Module m;
    m.words = std::move(spirv);
    if (!m.Read()) return Fail(out, "malformed SPIR-V");
    std::vector<std::pair<uint32_t, std::string>> renames;
    if (!LayOut(stage, text, length, m, out, &renames)) return false;
    return ToGlsl(stage, m.words, renames, out);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    // A pipe may take fewer bytes than offered, so writing goes on from where it stopped. An
    // interrupted call is repeated; other failures end it.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void MarkParsed(int fd) { WriteAll(fd, "P", 1); }

constexpr int32_t kDefaultChildLimitMs = 30000;
// Counted for each program, not for the list: the parent starts the clock again after every
// answer.
int32_t s_childLimitMs = kDefaultChildLimitMs;
// Called in the child before its first program, once for each child started.
void (*s_childHook)() = nullptr;

// The monotonic clock does not jump when the system's time is set, so a limit is neither cut short
// nor stretched by that.
int64_t NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The exit status of a translation child that crashed.
constexpr int kChildCrashed = 70;

// _exit may be called from a signal handler and skips the exit handlers and stream buffers the
// child copied from its parent.
void ChildCrashed(int) { ::_exit(kChildCrashed); }

// A crash in the child ends it at once and quietly: the parent's own crash handling (a crash
// report, a core dump of the whole runner, a sanitizer's report and the hooks run after it) is
// for the parent's crashes, and the parent learns of this one from what the child did not write.
void DieQuietlyOnCrash() {
    struct sigaction action {};
    action.sa_handler = ChildCrashed;
    sigemptyset(&action.sa_mask);
    // SIGABRT is in the list because a failed assertion or an uncaught exception ends in it.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
#if defined(KORVANE_SANITIZED)
    __sanitizer_set_death_callback(nullptr);
#endif
}

// One answer of the child: "R", the size of the rest, then the result.
std::string Answer(bool ok, const HostShaderTranslation& t) {
    // The size lets the parent see when an answer is whole: a result of 200 bytes is sent as 1 + 4
    // + 200 = 205.
    std::string body;
    Host_ShaderResultEncode(ok, t, &body);
    std::string b = "R";
    HostBytes_PutInt(b, static_cast<int32_t>(body.size()));
    return b + body;
}

// The child: translates the programs from `first` on, in order, and writes for each "P" once
// glslang has made its SPIR-V and then its answer. glslang builds its tables of built-ins once
// a process, so one child for the list pays for them once rather than once a program.
[[noreturn]] void RunChild(const HostShaderSource* sources, size_t first, size_t count, int fd) {
    DieQuietlyOnCrash();
    if (s_childHook != nullptr) s_childHook();
    for (size_t i = first; i < count; ++i) {
        HostShaderTranslation t;
        // A program refused with a message is a normal answer with ok false, and the child goes on
        // to the next.
        const bool ok = Translate(sources[i].stage, sources[i].text, sources[i].length, &t, MarkParsed, fd);
        const std::string b = Answer(ok, t);
        // The parent can no longer be reached, so further translations would have no reader.
        if (!WriteAll(fd, b.data(), b.size())) break;
    }
    ::_exit(0);
}

}  // namespace

// Appends to `bytes` without clearing it. The order of the fields is the format shared by the pipe
// and the cache files, and Host_ShaderResultDecode reads them in the same order; a change needs
// both functions and a new cache format number.
void Host_ShaderResultEncode(bool ok, const HostShaderTranslation& t, std::string* bytes) {
    std::string& b = *bytes;
    HostBytes_PutInt(b, ok ? 1 : 0);
    HostBytes_PutText(b, t.glsl);
    HostBytes_PutText(b, t.log);
    HostBytes_PutInt(b, static_cast<int32_t>(t.constants.size()));
    for (const HostShaderConstant& c : t.constants) {
        HostBytes_PutText(b, c.name);
        for (int32_t v : {c.registerIndex, c.registerCount, c.klass, c.type, c.rows, c.columns, c.elements, c.bytes})
            HostBytes_PutInt(b, v);
    }
}

bool Host_ShaderResultDecode(const char* data, size_t size, bool* ok, HostShaderTranslation* out) {
    HostBytesReader r{data, size, 0};
    int32_t okWord = 0, count = 0;
    HostShaderTranslation t;
    // Reading stops at the first field that does not fit. The count is not used to reserve memory,
    // so a huge one costs nothing: the loop ends with the first constant the bytes do not hold.
    bool whole = r.Int(&okWord) && r.Text(&t.glsl) && r.Text(&t.log) && r.Int(&count) && count >= 0;
    for (int32_t i = 0; whole && i < count; ++i) {
        HostShaderConstant c;
        whole = r.Text(&c.name) && r.Int(&c.registerIndex) && r.Int(&c.registerCount) && r.Int(&c.klass) &&
                r.Int(&c.type) && r.Int(&c.rows) && r.Int(&c.columns) && r.Int(&c.elements) && r.Int(&c.bytes);
        t.constants.push_back(std::move(c));
    }
    // The bytes must be used up exactly and the first word must be 0 or 1. The outputs are written
    // only past this point.
    if (!whole || r.at != size || (okWord != 0 && okWord != 1)) return false;
    *ok = okWord != 0;
    *out = std::move(t);
    return true;
}

bool Host_ShaderTranslate(HostShaderStage stage, const char* text, size_t length, HostShaderTranslation* out) {
    // Runs in the calling process, without a time limit: a crash in the compiler here ends the
    // caller too.
    return Translate(stage, text, length, out, nullptr, 0);
}

namespace {

// Translates every program of the list in children, each program once.
void TranslateInChildren(const HostShaderSource* sources, size_t count, bool* results, HostShaderTranslation* out,
                         bool* parserCrashed, bool* answered) {
    // Everything starts as failed and unanswered, so a program that is not reached already has a
    // defined result.
    for (size_t i = 0; i < count; ++i) {
        results[i] = false;
        out[i] = HostShaderTranslation{};
        if (parserCrashed != nullptr) parserCrashed[i] = false;
        answered[i] = false;
    }
    if (count == 0) return;
    // glslang's tables are made once, here, so that every child starts with them.
    std::call_once(s_glslangInit, [] { glslang::InitializeProcess(); });
    // The program whose answer is due. It moves by one with each answer or failure, which keeps it
    // in step with the child's own loop.
    size_t next = 0;
    // A program the child does not answer fails alone: the child is gone (or killed), and a new
    // one takes up the programs after it.
    auto failNext = [&](bool parsed, const char* why) {
        // Without the mark the child was still in glslang, so running out of time there is counted
        // as a parser crash as well.
        if (!parsed && parserCrashed != nullptr) parserCrashed[next] = true;
        Fail(&out[next], why);
        ++next;
    };
    while (next < count) {
        int fds[2];
        if (::pipe(fds) != 0) {
            while (next < count) Fail(&out[next++], "no pipe for the shader compiler");
            return;
        }
        // The child gets a copy of the programs and of glslang's tables by the fork, so only the
        // answers have to travel through the pipe.
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            while (next < count) Fail(&out[next++], "no process for the shader compiler");
            return;
        }
        if (child == 0) {
            ::close(fds[0]);
            // Does not return: the child leaves through _exit and never reaches the parent's code
            // below.
            RunChild(sources, next, count, fds[1]);
        }
        ::close(fds[1]);
        // What the child wrote and has not been taken yet; whether the program it works on got
        // past glslang; when it began that program.
        std::string b;
        // Both belong to the program at `next` and are reset with each answer.
        bool parsed = false;
        int64_t began = NowMs();
        bool killed = false;
        char chunk[4096];
        while (next < count) {
            // Takes every whole mark and answer.
            for (;;) {
                if (!b.empty() && b[0] == 'P') {
                    parsed = true;
                    b.erase(0, 1);
                    continue;
                }
                int32_t size = 0;
                // The mark and the size take 5 bytes; with fewer, more has to be read first.
                if (b.size() < 5 || b[0] != 'R') break;
                std::memcpy(&size, b.data() + 1, 4);
                // Waits for the rest of an answer: with a size of 200 and 105 bytes here, only 100
                // of the result have come. The bytes stay in `b` and later reads are added to
                // them.
                if (size < 0 || b.size() - 5 < static_cast<size_t>(size)) break;
                bool ok = false;
                // An answer that cannot be decoded fails this program and leaves `answered` false.
                // Its size is known, so the next one can still be found and the child goes on.
                if (Host_ShaderResultDecode(b.data() + 5, static_cast<size_t>(size), &ok, &out[next])) {
                    results[next] = ok;
                    answered[next] = true;
                } else
                    Fail(&out[next], "the shader translation failed");
                b.erase(0, 5 + static_cast<size_t>(size));
                ++next;
                parsed = false;
                began = NowMs();
                if (next == count) break;
            }
            if (next == count) break;
            if (!b.empty() && b[0] != 'P' && b[0] != 'R') {
                // Not what a child writes: it is of no use any more.
                ::kill(child, SIGKILL);
                killed = true;
                failNext(parsed, "the shader translation failed");
                break;
            }
            const int64_t spent = NowMs() - began;
            // Tested before each wait, so a child that keeps sending pieces without finishing an
            // answer is stopped too.
            if (spent >= s_childLimitMs) {
                ::kill(child, SIGKILL);
                killed = true;
                failNext(parsed, "the HLSL compiler did not finish this program in time");
                break;
            }
            pollfd p{fds[0], POLLIN, 0};
            // Waits no longer than the program has left: 1000 ms when 29000 of 30000 are spent. A
            // wait that runs out goes round to the test above, which ends the program.
            const int ready = ::poll(&p, 1, static_cast<int>(s_childLimitMs - spent));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) continue;
            ssize_t n = -1;
            // Gives 0 once the child's end is closed. That works because the parent closed its own
            // copy of the writing end right after the fork.
            if (ready > 0) n = ::read(fds[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                b.append(chunk, static_cast<size_t>(n));
                continue;
            }
            // The child closed its end before answering: it died on this program.
            failNext(parsed, parsed ? "the shader translation failed" : "the HLSL compiler failed on this program");
            break;
        }
        ::close(fds[0]);
        // A child that closed its end early may still be running, and the wait below would not
        // return. After the last answer it is left to exit by itself.
        if (!killed && next < count) ::kill(child, SIGKILL);
        int status = 0;
        // Reaps the child before another is started, so no two children of one list run together.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

void Host_ShaderTranslateList(const HostShaderSource* sources, size_t count, bool* results, HostShaderTranslation* out,
                              bool* parserCrashed, bool* answered) {
    // A program that comes again (shaders often share their vertex program) takes the answer
    // of its first copy.
    std::vector<HostShaderSource> unique;
    // The position in `unique` for each program of the list. For the programs A, B, A, `unique`
    // holds A and B and this holds 0, 1, 0.
    std::vector<size_t> copyOf(count);
    std::map<std::pair<int32_t, std::string_view>, size_t> seen;
    for (size_t i = 0; i < count; ++i) {
        // The key views the caller's text without copying it, so that text has to stay in place
        // during the call. A null text counts as an empty one. The stage is part of the key, as
        // the same text gives different results in each.
        const std::string_view text(sources[i].text != nullptr ? sources[i].text : "",
                                    sources[i].text != nullptr ? sources[i].length : 0);
        const auto [at, added] =
            seen.emplace(std::make_pair(static_cast<int32_t>(sources[i].stage), text), unique.size());
        if (added) unique.push_back(sources[i]);
        copyOf[i] = at->second;
    }
    std::unique_ptr<bool[]> whole(new bool[unique.size()]);
    // Without repeats the caller's own arrays serve directly and nothing has to be copied back,
    // apart from `answered`, which may be null.
    if (unique.size() == count) {
        TranslateInChildren(sources, count, results, out, parserCrashed, whole.get());
        if (answered != nullptr) std::copy(whole.get(), whole.get() + count, answered);
        return;
    }
    std::unique_ptr<bool[]> ok(new bool[unique.size()]);
    std::unique_ptr<bool[]> crashed(new bool[unique.size()]);
    std::vector<HostShaderTranslation> translated(unique.size());
    TranslateInChildren(unique.data(), unique.size(), ok.get(), translated.data(), crashed.get(), whole.get());
    for (size_t i = 0; i < count; ++i) {
        results[i] = ok[copyOf[i]];
        // Copied and not moved, since several programs may take the same answer.
        out[i] = translated[copyOf[i]];
        if (parserCrashed != nullptr) parserCrashed[i] = crashed[copyOf[i]];
        if (answered != nullptr) answered[i] = whole[copyOf[i]];
    }
}

bool Host_ShaderTranslateIsolated(HostShaderStage stage, const char* text, size_t length, HostShaderTranslation* out,
                                  bool* parserCrashed) {
    const HostShaderSource source{stage, text, length};
    bool ok = false;
    bool crashed = false;
    Host_ShaderTranslateList(&source, 1, &ok, out, &crashed);
    if (parserCrashed != nullptr) *parserCrashed = crashed;
    return ok;
}

void Host_ShaderTranslateSetTimeLimit(int32_t milliseconds) {
    // Zero or less brings the default back. Children already waited for see the new value too, as
    // the parent reads it in each round.
    s_childLimitMs = milliseconds > 0 ? milliseconds : kDefaultChildLimitMs;
}

void Host_ShaderTranslateSetChildHook(void (*hook)()) { s_childHook = hook; }
