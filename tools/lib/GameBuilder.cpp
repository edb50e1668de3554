/*
 * Turns chunks filled field by field into the bytes of one FORM file, and writes that file with
 * its companions. While a chunk is filled, its position is unknown, so CChunkBuilder stores a zero
 * where a file offset belongs and remembers the place as a relocation. CGameBuilder::Build then
 * makes the header and options, gathers the texts into the strings chunk, picks an order, gives
 * each payload its offset, and after that resolves the labels and fills in the zeros. Each step
 * needs the result of the one before it. WriteFile runs Build first, so a failed layout leaves the
 * disk untouched.
 */
#include "GameBuilder.h"

#include "Tool_Progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>

namespace {
// Marks a relocation as a text, not a label: Build strips this byte and looks the rest up among
// the strings. A name passed to Ref or RelRef must not start with it.
const char kTextPrefix = '\x01';
// The leading control byte keeps these generated labels apart from the names callers choose; all
// labels of a file share one map, and Build refuses duplicates.
std::string StringLabel(size_t index) { return "\x02str:" + std::to_string(index); }

// Does no bounds check and writes in the host's byte order; the caller must know that four bytes
// exist at that offset.
void Put32(std::vector<uint8_t>& d, uint32_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); }

// The runner's chunk table, in its order; the three header tags share the first place.
const char* const kTableOrder[] = {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "AUDO", "SPRT", "BGND",
                                   "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "TPAG",
                                   "TXTR", "CODE", "FUNC", "VARI", "STRG", "DAFL", "HELP", "STAT"};

bool IsOneOf(const std::string& tag, std::initializer_list<const char*> tags) {
    for (const char* t : tags)
        if (tag == t) return true;
    return false;
}

bool IsHeaderTag(const std::string& tag) { return IsOneOf(tag, {"GEN8", "GEN7", "GENL"}); }

constexpr size_t kTableSize = sizeof kTableOrder / sizeof kTableOrder[0];

// Place in the table; kTableSize for a tag the table does not hold.
size_t TableRank(const std::string& tag) {
    // GEN7 and GENL are missing from the table itself, so without this test they would rank as
    // unknown tags.
    if (IsHeaderTag(tag)) return 0;
    for (size_t i = 0; i < kTableSize; ++i)
        if (tag == kTableOrder[i]) return i;
    return kTableSize;
}

// One step of SplitMix64: the state moves on by a constant and the result is a scrambled copy of
// it. Plain 64-bit arithmetic makes a seed give the same order on every platform.
uint64_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A random order that keeps the precedence rules, and the order of chunks of one tag: each place
// is drawn among the chunks whose predecessors are all placed.
std::vector<CChunkBuilder*> ShuffledOrder(const std::vector<CChunkBuilder*>& chunks, uint64_t seed) {
    const size_t n = chunks.size();
    std::vector<bool> placed(n, false);
    std::vector<CChunkBuilder*> out;
    uint64_t state = seed;
    for (size_t k = 0; k < n; ++k) {
        std::vector<size_t> ready;
        // A chunk is ready when no unplaced chunk has to come before it. With OPTN, SOND and ROOM
        // unplaced, OPTN and ROOM are ready, and SOND has to wait until OPTN is drawn.
        for (size_t i = 0; i < n; ++i) {
            if (placed[i]) continue;
            bool free = true;
            for (size_t j = 0; j < n && free; ++j) {
                if (placed[j] || j == i) continue;
                const std::string& a = chunks[j]->Tag();
                const std::string& b = chunks[i]->Tag();
                if (ChunkOrder_MustPrecede(a, b) || (a == b && j < i)) free = false;
            }
            if (free) ready.push_back(i);
        }
        // The list is never empty, because the precedence rules form no cycle. A new rule that
        // closed one would make this a remainder by zero.
        const size_t pick = ready[NextRandom(state) % ready.size()];
        placed[pick] = true;
        out.push_back(chunks[pick]);
    }
    return out;
}
}  // namespace

uint64_t (*g_GameBuilderDefaultShuffle)() = nullptr;

uint64_t CGameBuilder::OrderSeed() const {
    // An explicit seed wins over tableOrder, and tableOrder over the program's hook. The hook is
    // asked anew on each call and may give a different answer each time.
    if (shuffleSeed != 0) return shuffleSeed;
    if (tableOrder || g_GameBuilderDefaultShuffle == nullptr) return 0;
    return g_GameBuilderDefaultShuffle();
}

// Compares a single pair of tags and answers false for equal ones; ShuffledOrder itself keeps
// chunks of one tag in order. The table order must satisfy these rules too, since Build does not
// check it against them.
bool ChunkOrder_MustPrecede(const std::string& before, const std::string& after) {
    if (before == "OPTN") return IsOneOf(after, {"SOND", "AGRP", "AUDO"});
    if (before == "TPAG") return after == "TXTR";
    return false;
}

CChunkBuilder& CChunkBuilder::U8(uint8_t v) {
    m_data.push_back(v);
    return *this;
}
CChunkBuilder& CChunkBuilder::U16(uint16_t v) { return Bytes(&v, 2); }
CChunkBuilder& CChunkBuilder::I32(int32_t v) { return Bytes(&v, 4); }
CChunkBuilder& CChunkBuilder::U32(uint32_t v) { return Bytes(&v, 4); }
CChunkBuilder& CChunkBuilder::U64(uint64_t v) { return Bytes(&v, 8); }
CChunkBuilder& CChunkBuilder::F64(double v) { return Bytes(&v, 8); }

// The multi-byte number writers all end here, so values land in the host's byte order. The source
// must not lie inside this chunk's own data, which may move as it grows.
CChunkBuilder& CChunkBuilder::Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_data.insert(m_data.end(), b, b + n);
    return *this;
}

CChunkBuilder& CChunkBuilder::Zeros(size_t n) {
    m_data.insert(m_data.end(), n, 0);
    return *this;
}

// Counts from the start of the payload, not of the file. An alignment of 0 or 1 adds nothing.
CChunkBuilder& CChunkBuilder::Align(size_t alignment) {
    while (alignment > 1 && m_data.size() % alignment != 0) m_data.push_back(0);
    return *this;
}

// A patch that would reach past the end is silently ignored. The sum is widened first so that a
// large offset cannot wrap round and pass the test.
void CChunkBuilder::PatchU32(uint32_t at, uint32_t v) {
    if (static_cast<size_t>(at) + 4 <= m_data.size()) Put32(m_data, at, v);
}

CChunkBuilder& CChunkBuilder::Text(const std::string& text) {
    m_texts.push_back(text);
    // The position has to be taken before the placeholder is appended, so that the relocation
    // points at the field and not behind it.
    m_relocs.push_back({Pos(), kTextPrefix + text, 0, false});
    return U32(0);
}

CChunkBuilder& CChunkBuilder::Label(const std::string& name) {
    m_labels.emplace_back(name, Pos());
    return *this;
}

CChunkBuilder& CChunkBuilder::Ref(const std::string& label, int32_t addend) {
    m_relocs.push_back({Pos(), label, addend, false});
    return U32(0);
}

CChunkBuilder& CChunkBuilder::RelRef(const std::string& label, int32_t addend) {
    m_relocs.push_back({Pos(), label, addend, true});
    return U32(0);
}

// Strings are never removed or reordered, so an index stays good for the builder's life, and the
// same text gets the same index again.
int32_t CGameBuilder::AddString(const std::string& text) {
    auto it = m_stringIndex.find(text);
    if (it != m_stringIndex.end()) return it->second;
    const int32_t index = static_cast<int32_t>(m_strings.size());
    m_strings.push_back(text);
    m_stringIndex.emplace(text, index);
    return index;
}

CChunkBuilder& CGameBuilder::AddChunk(const std::string& tag) {
    // Each chunk has its own heap allocation, so growing the vector moves the pointers and not the
    // chunks that callers hold references to.
    m_chunks.push_back(std::make_unique<CChunkBuilder>(tag));
    return *m_chunks.back();
}

void CGameBuilder::BuildHeader(CChunkBuilder& c) const {
    const GameHeaderDesc& h = header;
    // An absent text is offset 0. Calling Text with an empty string would instead give a real
    // offset, to an empty entry in the strings chunk.
    auto optionalText = [&](const std::string& s) {
        if (s.empty())
            c.U32(0);
        else
            c.Text(s);
    };
    // The fields sit at fixed offsets: the two optional texts at 4 and 8, the identifiers from 12,
    // the build identifier at 24, the game name at 40 and the window size at 60.
    c.U8(h.debuggerDisabled).U8(h.version).U16(0);
    optionalText(h.overlayName);
    optionalText(h.configName);
    c.I32(h.lastInstanceId).I32(h.lastTileId).I32(h.gameId).Bytes(h.buildId, 16);
    optionalText(h.gameName);
    c.Zeros(16);
    uint32_t orderAt = 36;
    if (h.version >= 8) {
        c.I32(h.windowWidth).I32(h.windowHeight).U32(h.flags).Zeros(28);
        if (h.version >= 10) optionalText(h.displayName);
        if (h.version >= 11) c.U64(h.value104);
        if (h.version >= 12) c.U64(h.featureBits);
        if (h.version >= 13) c.U32(h.steamAppId);
        if (h.version >= 14) c.I32(h.debuggerPort);
        // Where the room count goes, by version. Version 8 ends its fixed part at 60 + 12 + 28 =
        // 100; the display name makes it 104, the two 64-bit values 112 and 120, the last two
        // words 124 and 128. A field added above must be counted here too.
        orderAt = h.version < 10 ? 100 : h.version == 10 ? 104 : h.version == 11 ? 112 : h.version == 12 ? 120
                                         : h.version == 13 ? 124 : 128;
    }
    if (h.version < 8) {
        // The older layout keeps the room order's count at 36, inside the build identifier, and
        // the indices from 40 on, over the game name: only an empty room order can be written.
        c.Data().resize(44);
        // The cut to 44 bytes keeps the game name's field at 40, so its pending relocation still
        // has a place to go. The zero count overwrites the last four bytes of the build
        // identifier.
        c.PatchU32(36, 0);
        return;
    }
    if (c.Pos() < orderAt) c.Zeros(orderAt - c.Pos());
    c.I32(static_cast<int32_t>(h.roomOrder.size()));
    for (int32_t room : h.roomOrder) c.I32(room);
}

void CGameBuilder::BuildOptions(CChunkBuilder& c) const {
    const GameOptionsDesc& o = options;
    const uint32_t f = static_cast<uint32_t>(o.flags);
    if (!o.oldLayout) {
        // The first word is -1 here, while the old layout begins with 0 or 1. This form takes 60
        // bytes before the constants, the old one 140.
        c.I32(-1).I32(o.layoutVersion).U64(o.flags).U32(0);
        c.U32(o.windowColour).I32(o.colourDepthCode).I32(o.resolutionCode).I32(o.frequencyCode);
        c.U32(0).U32(0).Zeros(8).U32(0).U32(0);
    } else {
        // The old layout spreads the flags over whole words, each 0 or 1, and unset words stay
        // zero. The default flags 0x210 set w[4] and w[15].
        int32_t w[35] = {};
        w[0] = (f & 0x1) != 0;
        w[2] = (f & 0x4) != 0;
        w[4] = (f & 0x10) != 0;
        w[8] = static_cast<int32_t>(o.windowColour);
        w[9] = (f & 0x80) != 0;
        w[10] = o.colourDepthCode;
        w[11] = o.resolutionCode;
        w[12] = o.frequencyCode;
        w[15] = (f & 0x200) != 0;
        w[22] = (f & 0x8000) != 0;
        w[32] = (f & 0x200000) != 0;
        w[33] = (f & 0x400000) != 0;
        c.Bytes(w, sizeof w);
    }
    c.I32(static_cast<int32_t>(o.constants.size()));
    for (const auto& kv : o.constants) c.Text(kv.first).Text(kv.second);
}

bool CGameBuilder::Build(std::vector<uint8_t>& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // The generated chunks are local to this call and made afresh each time, so changes to the
    // header or options between two builds take effect.
    CChunkBuilder gen(header.tag);
    CChunkBuilder optn("OPTN");
    if (writeHeader) BuildHeader(gen);
    if (writeOptions) BuildOptions(optn);

    std::vector<CChunkBuilder*> added;
    if (writeHeader) added.push_back(&gen);
    if (writeOptions) added.push_back(&optn);
    for (auto& c : m_chunks) added.push_back(c.get());
    // Every text has to be in the string list before the strings chunk writes its count and
    // offsets. Strings added earlier by hand keep the lower indices.
    for (CChunkBuilder* c : added)
        for (const std::string& t : c->m_texts) AddString(t);

    CChunkBuilder strg("STRG");
    if (writeStrings) {
        strg.I32(static_cast<int32_t>(m_strings.size()));
        for (size_t i = 0; i < m_strings.size(); ++i) strg.Ref(StringLabel(i));
        for (size_t i = 0; i < m_strings.size(); ++i) {
            strg.Label(StringLabel(i));
            // Each entry is a length, the bytes, a closing zero and padding. "Game" takes 4 + 4 +
            // 1 = 9 bytes, padded to 12. The length leaves out the closing zero.
            strg.U32(static_cast<uint32_t>(m_strings[i].size()));
            strg.Bytes(m_strings[i].data(), m_strings[i].size()).U8(0).Align(4);
        }
        added.push_back(&strg);
    }
    std::vector<CChunkBuilder*> order;
    // Asked once and kept, because a second call could bring another seed from the hook.
    const uint64_t seed = OrderSeed();
    if (seed == 0) {
        // A tag the table does not hold takes the place of the chunk added before it.
        std::vector<std::pair<size_t, CChunkBuilder*>> ranked;
        // For ROOM, an unknown tag and then PATH, the ranks are 14, 14 and 8. The stable sort puts
        // PATH first and leaves the unknown chunk right behind ROOM.
        size_t last = 0;
        for (CChunkBuilder* c : added) {
            if (TableRank(c->Tag()) < kTableSize) last = TableRank(c->Tag());
            ranked.emplace_back(last, c);
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& r : ranked) order.push_back(r.second);
    } else {
        order = ShuffledOrder(added, seed);
    }

    for (CChunkBuilder* c : order)
        if (c->Tag().size() != 4) return fail("chunk tag \"" + c->Tag() + "\" is not four bytes");

    // Layout.
    std::vector<uint32_t> payloadAt(order.size());
    uint64_t pos = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        // The offset skips the chunk's tag and size. After the 8 bytes of the file header, the
        // first payload starts at 16; if it holds 132 bytes, the next one starts at 156.
        payloadAt[i] = static_cast<uint32_t>(pos + 8);
        pos += 8 + order[i]->m_data.size();
        if (pos > 0x7FFFFFFF) return fail("the game file would be larger than 2 GiB");
    }
    std::map<std::string, uint32_t> labels;
    for (size_t i = 0; i < order.size(); ++i)
        for (const auto& l : order[i]->m_labels) {
            if (!labels.emplace(l.first, payloadAt[i] + l.second).second)
                return fail("label \"" + l.first + "\" is defined twice");
        }
    std::map<std::string, uint32_t> textAt;
    // The label marks the entry's length word, while a text field points at the characters, four
    // bytes further on.
    if (writeStrings)
        for (size_t i = 0; i < m_strings.size(); ++i) textAt[m_strings[i]] = labels[StringLabel(i)] + 4;

    for (size_t i = 0; i < order.size(); ++i) {
        CChunkBuilder& c = *order[i];
        const size_t sizeBefore = c.m_data.size();
        // Callbacks run before this chunk's relocations are written, so a relocated field ends
        // with the resolved offset whatever a callback put there.
        for (auto& fn : c.m_onLayout) fn(c.m_data, payloadAt[i]);
        // All offsets are already fixed at this point; a chunk that grew or shrank would shift
        // everything behind it.
        if (c.m_data.size() != sizeBefore) return fail("chunk " + c.Tag() + " changed its size during layout");
        for (const auto& r : c.m_relocs) {
            uint32_t target = 0;
            if (!r.label.empty() && r.label[0] == kTextPrefix) {
                auto it = textAt.find(r.label.substr(1));
                if (it == textAt.end()) return fail("text field in chunk " + c.Tag() + " but no strings chunk is written");
                target = it->second;
            } else {
                auto it = labels.find(r.label);
                if (it == labels.end()) return fail("label \"" + r.label + "\" is not defined");
                target = it->second;
            }
            uint32_t value = target + static_cast<uint32_t>(r.addend);
            // Unsigned wrap-round yields the bits of a negative distance: a label at 200 seen from
            // a field at 260 gives -60, stored as 0xFFFFFFC4.
            if (r.relative) value -= payloadAt[i] + r.at;
            Put32(c.m_data, r.at, value);
        }
    }

    out.clear();
    out.reserve(static_cast<size_t>(pos));
    out.insert(out.end(), {'F', 'O', 'R', 'M'});
    out.resize(8);
    // The container's size leaves out its own tag and size word, hence the 8.
    Put32(out, 4, static_cast<uint32_t>(pos - 8));
    for (CChunkBuilder* c : order) {
        out.insert(out.end(), c->Tag().begin(), c->Tag().end());
        const size_t at = out.size();
        out.resize(at + 4);
        Put32(out, static_cast<uint32_t>(at), static_cast<uint32_t>(c->m_data.size()));
        out.insert(out.end(), c->m_data.begin(), c->m_data.end());
    }
    return true;
}

namespace {
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (error != nullptr) *error = "cannot create " + path;
        return false;
    }
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Closing is checked as well, since buffered bytes may first reach the disk, and fail, at that
    // moment.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        if (error != nullptr) *error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

bool CGameBuilder::AddFile(const std::string& name, const std::string& contents, std::string* error) {
    const std::filesystem::path p(name);
    bool climbs = false;
    // Tests whole path parts, so "a..b.txt" passes, while "sub/../x" is refused even though it
    // stays inside the folder.
    for (const std::filesystem::path& part : p)
        if (part == "..") climbs = true;
    if (name.empty() || p.is_absolute() || climbs || !p.has_filename()) {
        if (error != nullptr) *error = "file name \"" + name + "\" must name a file inside the game's folder";
        return false;
    }
    for (auto& f : m_files)
        if (f.first == name) {
            f.second = contents;
            return true;
        }
    m_files.emplace_back(name, contents);
    return true;
}

// A dot counts as the start of an extension only after the last slash: "out/game.win" becomes
// "out/game.qvdebug", and "v1.2/game" becomes "v1.2/game.qvdebug".
std::string GameBuilder_DebugFilePath(const std::string& gamePath) {
    const size_t slash = gamePath.find_last_of('/');
    const size_t dot = gamePath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return gamePath + ".qvdebug";
    return gamePath.substr(0, dot) + ".qvdebug";
}

bool CGameBuilder::WriteFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    Progress_Step("laying out the game file");
    if (!Build(bytes, error)) return false;
    Progress_Step("writing the game file");
    if (!WriteWholeFile(path, bytes.data(), bytes.size(), error)) return false;
    if (!m_debugFile.empty()) {
        const std::string debugPath = GameBuilder_DebugFilePath(path);
        if (!WriteWholeFile(debugPath, m_debugFile.data(), m_debugFile.size(), error)) return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    size_t written = 0;
    for (const auto& [name, contents] : m_files) {
        Progress_Step("writing the files beside it: file", ++written, m_files.size());
        const std::filesystem::path target = folder / name;
        // The error code is not looked at, because a folder that could not be made shows up as a
        // failure to create the file. Files written before a failure stay on disk.
        std::error_code ec;
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        if (!WriteWholeFile(target.string(), contents.data(), contents.size(), error)) return false;
    }
    return true;
}
