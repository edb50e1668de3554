/*
 * Builds the debug file in memory as one FORM container holding the chunks DBGI, SCPT and INST, by
 * appending to a single byte vector. Sizes and offsets not yet known go in as zeros and are
 * patched once the data they describe is in place. For each code entry, its lines are cut from the
 * assembly text, and a table maps instruction offsets to character positions in that cut text.
 */
#include "GameBuilder_Debug.h"

#include <cstring>

#include "Assembler.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void Pad(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

// A text record: u32 byte length, the bytes, a NUL, zero bytes up to a multiple of 4.
void PutText(std::vector<uint8_t>& out, const std::string& text, bool withNul) {
    // The length counts neither the NUL nor the padding: "abc" with its NUL stores 3 and takes 4 +
    // 3 + 1 = 8 bytes.
    Put32(out, static_cast<uint32_t>(text.size()));
    for (const char c : text) out.push_back(static_cast<uint8_t>(c));
    if (withNul) out.push_back(0);
    Pad(out);
}

// Returns where the payload starts; EndChunk finds the size word in the 4 bytes before it.
size_t BeginChunk(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
    Put32(out, 0);
    return out.size();
}

void EndChunk(std::vector<uint8_t>& out, size_t payload) {
    // Padding first makes the stored size include it, and the next chunk starts on a multiple of
    // 4.
    Pad(out);
    Patch32(out, payload - 4, static_cast<uint32_t>(out.size() - payload));
}

// The number of UTF-8 characters of the text.
uint32_t Characters(const std::string& text) {
    uint32_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A final newline adds no empty line: "a\n" gives one line, "a\n\nb" gives three.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<uint8_t> GameBuilder_BuildDebugFile(const AsmOutput& assembled, const std::string& assembly,
                                                const std::vector<std::string>& instanceNames) {
    const std::vector<std::string> lines = SplitLines(assembly);
    const size_t n = assembled.codeNames.size();
    std::vector<uint8_t> out;
    for (const char c : {'F', 'O', 'R', 'M'}) out.push_back(static_cast<uint8_t>(c));
    Put32(out, 0);

    // DBGI: the count, a pair of offsets per entry, then the texts and the line tables.
    const size_t dbgi = BeginChunk(out, "DBGI");
    Put32(out, static_cast<uint32_t>(n));
    const size_t offsets = out.size();
    for (size_t i = 0; i < n; ++i) {
        Put32(out, 0);
        Put32(out, 0);
    }
    for (size_t i = 0; i < n; ++i) {
        const int first = i < assembled.codeLines.size() ? assembled.codeLines[i] : 0;
        int last = static_cast<int>(lines.size());
        for (size_t j = i + 1; j < n && j < assembled.codeLines.size(); ++j)
            if (assembled.codeLines[j] > first) {
                last = assembled.codeLines[j] - 1;
                break;
            }
        // The text, and where each of its lines starts (in characters: the line table's unit).
        const int top = first > 0 ? first : 1;
        std::string source = "#line " +
                             (i < assembled.codeNames.size() ? assembled.codeNames[i] : std::string("code")) + " " +
                             std::to_string(top) + "\n";
        std::vector<uint32_t> lineStart;
        for (int l = top; l <= last; ++l) {
            // Measured before the line is appended and with the marker counted: after "#line main
            // 5\n" the first line starts at 13.
            lineStart.push_back(Characters(source));
            source += lines[static_cast<size_t>(l - 1)] + "\n";
        }
        Patch32(out, offsets + i * 8, static_cast<uint32_t>(out.size()));
        PutText(out, source, true);
        const std::vector<std::pair<uint32_t, int>>* table =
            i < assembled.instructionLines.size() ? &assembled.instructionLines[i] : nullptr;
        // Without a table the second offset of the pair stays 0.
        if (table == nullptr || table->empty()) continue;
        Patch32(out, offsets + i * 8 + 4, static_cast<uint32_t>(out.size()));
        // The count is in words, two per instruction: three instructions give 6.
        Put32(out, static_cast<uint32_t>(table->size() * 2));
        for (const auto& [offset, line] : *table) {
            Put32(out, offset);
            const int at = line - top;
            // A line outside this entry's text gets position 0.
            Put32(out, at >= 0 && static_cast<size_t>(at) < lineStart.size() ? lineStart[static_cast<size_t>(at)] : 0);
        }
    }
    EndChunk(out, dbgi);

    // SCPT: no separate script sources (each entry's text is in DBGI).
    const size_t scpt = BeginChunk(out, "SCPT");
    Put32(out, 0);
    EndChunk(out, scpt);

    const size_t inst = BeginChunk(out, "INST");
    Put32(out, static_cast<uint32_t>(instanceNames.size()));
    for (const std::string& name : instanceNames) PutText(out, name, false);
    EndChunk(out, inst);

    // The container's size leaves out its own tag and size word, 8 bytes.
    Patch32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}
