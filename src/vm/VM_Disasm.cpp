/*
 * Turns bytecode into printable text and ties code offsets back to source. The dump feeds each
 * offset the instruction lister returns into the next call; the lister reads one word, clips the
 * instruction to the buffer and emits one console line. On the other path a code offset is looked
 * up in the line table, and the entry found goes with the source text to get a line number or the
 * line itself. Nothing is kept between calls except the static buffer holding that line.
 */
#include "vm/VM_Disasm.h"

#include "foundation/UTF8.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The cases are generated from the VM_OPCODES table, so a new row there gets its name here without
// an edit.
const char* VM_OpcodeName(uint32_t opcodeByte) {
    switch (opcodeByte & 0xFF) {
#define VM_OPCODE_NAME(name, byte, operation, mnemonic, spelling) \
    case byte: return mnemonic;
        VM_OPCODES(VM_OPCODE_NAME)
#undef VM_OPCODE_NAME
        default: return "unknown";
    }
}

const char* VM_TypeName(uint32_t type) {
    switch (type & 0xF) {
#define VM_TYPE_NAME(name, code, suffix, operandBytes, slotBytes) \
    case code: return suffix;
        VM_TYPES(VM_TYPE_NAME)
#undef VM_TYPE_NAME
        default: return "";
    }
}

namespace {

// A line already past the column is left alone, so an over-long field pushes the rest right
// instead of being cut.
void Pad(std::string& line, size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
}

void AppendF(std::string& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string& line, const char* format, ...) {
    // Each formatted piece is cut at 1023 bytes plus the terminator; the line can still grow
    // longer over several calls.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    line += buffer;
}

// Copies the bytes instead of casting the pointer: an operand follows a 4-byte word, so an 8-byte
// one may not be aligned for its type.
template <typename T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int32_t VM_DisassembleInstruction(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console,
                                  int32_t size) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    // Without room for a whole word the answer is size, which ends the loop in VM_DumpCode.
    if (offset < 0 || offset + 4 > size) return size;
    uint32_t w = Read<uint32_t>(bytes + offset);
    int32_t length = VM_InstructionLength(w);
    // An instruction running past the end shows the bytes that are there but no decoded operand:
    // at offset 12 of 20 bytes, a length of 12 is clipped to 8 and the call answers 20.
    bool operandFits = offset + length <= size;
    if (!operandFits) length = size - offset;
    uint32_t op = VM_OpcodeByte(w);
    std::string line;
    AppendF(line, "%08x : ", static_cast<uint32_t>(offset));
    for (int32_t i = 0; i < length; ++i) AppendF(line, "%02x", bytes[offset + i]);
    // The offset prefix takes 11 characters and a 12-byte instruction 24 hex digits, 35 in all, so
    // column 36 still leaves a space.
    Pad(line, 36);
    line += VM_OpcodeName(op);
    const int suffixes = VM_TypeSuffixCount(op);
    if (suffixes >= 1) line += VM_TypeName(VM_Type1(w));
    if (suffixes >= 2) line += VM_TypeName(VM_Type2(w));
    Pad(line, 46);
    const uint8_t* operand = bytes + offset + 4;
    if (VM_HasOperand(w) && operandFits) {
        switch (VM_Type1(w)) {
            case VT_DOUBLE: AppendF(line, "%f", Read<double>(operand)); break;
            case VT_FLOAT: AppendF(line, "%f", static_cast<double>(Read<float>(operand))); break;
            case VT_INT: {
                int32_t v = Read<int32_t>(operand);
                // Only call operands below the script base are looked up by name; script ids and
                // ordinary integers print as numbers.
                BuiltinFunction* rec = op == OP_CALL && v < FUNCTION_ID_SCRIPT_BASE ? Function_GetRecord(v) : nullptr;
                if (rec != nullptr) AppendF(line, "%s", rec->name);
                else AppendF(line, "%d", v);
                break;
            }
            case VT_ERROR: AppendF(line, "%d", VM_Immediate(w)); break;
            case VT_LONG: AppendF(line, "%lld", static_cast<long long>(Read<int64_t>(operand))); break;
            case VT_BOOL: line += Read<int32_t>(operand) ? "true" : "false"; break;
            case VT_VARIABLE: {
                uint32_t v = Read<uint32_t>(operand);
                // An instance popped from the stack is known only at run time, so the listing
                // cannot name its variable.
                if (!VM_VarPopsInstance(v)) {
                    int32_t inst = VM_Immediate(w) + ((v & VAROP_INSTANCE_ID) ? VM_INSTANCE_ID_BASE : 0);
                    int32_t id = static_cast<int32_t>(VM_VarId(v));
                    const char* name = g_VMHooks.variableName ? g_VMHooks.variableName(codeName, inst, id) : nullptr;
                    AppendF(line, "$%s$", name ? name : "<unknown variable>");
                } else {
                    line += "$unknown$";
                }
                break;
            }
            case VT_STRING: {
                const char* text = Code_GetString(Read<int32_t>(operand), nullptr);
                AppendF(line, "\"%s\"", text ? text : "");
                break;
            }
            case VT_DSTRING: {
                int32_t i = Read<int32_t>(operand);
                // An index outside the table prints as empty quotes instead of reading past the
                // array.
                const char* text = (i >= 0 && i < g_VMWatchTextCount && g_VMWatchTexts) ? g_VMWatchTexts[i] : nullptr;
                AppendF(line, "\"%s\"", text ? text : "");
                break;
            }
            default: break;
        }
    } else if (VM_IsBranchOpcode(op)) {
        // The target is resolved against this branch's own offset, so it can be matched with the
        // offsets in the first column.
        AppendF(line, "0x%08x", VM_BranchTarget(static_cast<uint32_t>(offset), w));
    }
    line += "\n";
    console->Output("%s", line.c_str());
    return offset + (operandFits ? VM_InstructionLength(w) : length);
}

void VM_DumpCode(const char* codeName, VMBuffer* buffer, tagIConsole* console) {
    if (buffer == nullptr || buffer->words == nullptr) return;
    int32_t offset = 0;
    while (offset < buffer->size) offset = VM_DisassembleInstruction(codeName, buffer->words, offset, console, buffer->size);
}

const LineEntry* Code_FindLineEntry(VMBuffer* lines, int32_t offset) {
    if (lines == nullptr || lines->words == nullptr || lines->size < 8) return nullptr;
    const auto* entries = reinterpret_cast<const LineEntry*>(lines->words);
    int32_t count = lines->size / 8;
    // Entries are sorted by code offset: the last one at or before offset.
    int32_t lo = 0, hi = count;
    // With offsets 0, 8, 20 and a query of 12, lo ends at 2 and entry 1 is returned; lo stays 0
    // when even the first entry lies after the query.
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (entries[mid].offset <= offset) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? nullptr : &entries[lo - 1];
}

int32_t Code_GetSourceLine(const LineEntry* entry, const char* source, char** fileName) {
    if (fileName) *fileName = nullptr;
    if (entry == nullptr || source == nullptr) return -1;
    int32_t length = static_cast<int32_t>(std::strlen(source));
    int32_t pos = entry->position;
    // A position past the end falls back to the last byte; in an empty text that becomes -1 and is
    // refused below.
    if (pos >= length) pos = length - 1;
    if (pos < 0) return -1;
    int32_t count = 0;
    const char* marker = nullptr;
    // Scans backwards so that the nearest marker before the position wins, counting the line
    // breaks crossed on the way.
    for (int32_t i = pos; i >= 0; --i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c >= 0x80 && c <= 0xBF) continue;
        if (c == '\n') {
            if (std::strncmp(source + i + 1, "#line ", 6) == 0) {
                marker = source + i + 7;
                break;
            }
            ++count;
        }
    }
    // A marker may also open the text.
    if (marker == nullptr && std::strncmp(source, "#line ", 6) == 0) marker = source + 6;
    if (marker == nullptr) return count + 1;
    const char* p = marker;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (fileName) {
        size_t n = static_cast<size_t>(p - marker);
        *fileName = static_cast<char*>(std::malloc(n + 1));
        std::memcpy(*fileName, marker, n);
        (*fileName)[n] = 0;
    }
    while (*p == ' ' || *p == '\t') ++p;
    long number = std::strtol(p, nullptr, 10);
    return static_cast<int32_t>(number) + count - 1;
}

const char* Code_GetSourceLineText(const LineEntry* entry, const char* source) {
    static char s_line[256];
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    int32_t chars = utf8_strlen(source);
    int32_t target = entry->position;
    if (target > chars - 1) target = chars - 1;
    if (target < 0) target = 0;
    // Walk to the character, remembering where its line starts.
    const char* cursor = source;
    const char* lineStart = source;
    for (int32_t i = 0; i < target && *cursor; ++i) {
        uint32_t c = utf8_decode_char(cursor);
        // Decoding has already moved cursor past the line break, so it points at the first
        // character of the new line.
        if (c == '\n') lineStart = cursor;
    }
    char* out = s_line;
    const char* in = lineStart;
    while (*in) {
        uint32_t c = utf8_decode_char(in);
        if (c == '\r' || c == '\n' || c == 0) break;
        char bytes[4];
        char* b = bytes;
        utf8_encode_char(b, c);
        size_t n = static_cast<size_t>(b - bytes);
        // Stops before a character that would not fit whole, keeping the last byte for the
        // terminator: with 254 bytes held, a 2-byte character is left out.
        if (static_cast<size_t>(out - s_line) + n > 255) break;
        std::memcpy(out, bytes, n);
        out += n;
    }
    *out = 0;
    return s_line;
}
