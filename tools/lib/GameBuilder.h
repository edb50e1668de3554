// The game-file builder: writes complete game files (the "FORM" container with the general
// header GEN8, the options OPTN, any further chunks and the strings STRG) for tests, benchmarks,
// fuzz seeds and the demo. Offsets inside the file are resolved at the end, so chunks can refer
// to strings and to records of other chunks by name.
//
// Chunk order in the file: by default the order of the runner's chunk table, which is the order
// of a real game file: GEN8, OPTN, EXTN, SOND, AGRP, AUDO, SPRT, BGND, PATH, SCPT, SHDR, FONT,
// TMLN, OBJT, ROOM, TPAG, TXTR, CODE, FUNC, VARI, STRG, DAFL, HELP, STAT; chunks of one tag keep
// the order in which they were added, and a chunk of a tag the table does not hold stays right
// after the chunk added before it. A shuffle seed draws another order among those a game file
// may have (see ChunkOrder_MustPrecede). A program may give every builder that chooses no order
// a shuffle of its own (g_GameBuilderDefaultShuffle: the tests do). Any of the three generated
// chunks (GEN8, OPTN, STRG) can be left out (bad-file tests).
//
// Extra files (AddFile) are written beside the game file by WriteFile.
//
// Extension points for chunks that need more than raw fields (code, variables, functions,
// scripts, objects, rooms): build them with CChunkBuilder's fields, text references (Text),
// labels and references to labels (Label, Ref, RelRef), and OnLayout for blocks laid out
// elsewhere (the assembler's image) whose inner offsets must be moved to their file position.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGameBuilder;

class CChunkBuilder {
public:
    explicit CChunkBuilder(const std::string& tag) : m_tag(tag) {}
    const std::string& Tag() const { return m_tag; }
    uint32_t Pos() const { return static_cast<uint32_t>(m_data.size()); }
    std::vector<uint8_t>& Data() { return m_data; }
    const std::vector<uint8_t>& Data() const { return m_data; }

    CChunkBuilder& U8(uint8_t v);
    CChunkBuilder& U16(uint16_t v);
    CChunkBuilder& I32(int32_t v);
    CChunkBuilder& U32(uint32_t v);
    CChunkBuilder& U64(uint64_t v);
    CChunkBuilder& F64(double v);
    CChunkBuilder& Bytes(const void* p, size_t n);
    CChunkBuilder& Zeros(size_t n);
    // Pads with zeros to a multiple of `alignment` bytes.
    CChunkBuilder& Align(size_t alignment);
    void PatchU32(uint32_t at, uint32_t v);

    // A text field: the file offset of the text of a string of the strings chunk (added when
    // new). An empty optional text can be written as U32(0).
    CChunkBuilder& Text(const std::string& text);
    // Defines a label at the current position (labels are global to the file).
    CChunkBuilder& Label(const std::string& name);
    // A u32 holding the file offset of a label plus addend.
    CChunkBuilder& Ref(const std::string& label, int32_t addend = 0);
    // An i32 holding the label's file offset minus the file offset of this field.
    CChunkBuilder& RelRef(const std::string& label, int32_t addend = 0);
    // Called once the payload's file offset is known, before the file is assembled.
    void OnLayout(std::function<void(std::vector<uint8_t>& payload, uint32_t payloadFileOffset)> fn) {
        m_onLayout.push_back(std::move(fn));
    }

private:
    friend class CGameBuilder;
    struct Reloc {
        uint32_t at;
        std::string label;  // a label, or "\x01" + string text for a text field
        int32_t addend;
        bool relative;
    };
    std::string m_tag;
    std::vector<uint8_t> m_data;
    std::vector<Reloc> m_relocs;
    std::vector<std::pair<std::string, uint32_t>> m_labels;
    std::vector<std::string> m_texts;  // strings this chunk refers to, in order
    std::vector<std::function<void(std::vector<uint8_t>&, uint32_t)>> m_onLayout;
};

struct GameHeaderDesc {
    std::string tag = "GEN8";     // GEN8, GEN7 or GENL
    uint8_t debuggerDisabled = 1; // 0: the header asks for the remote debugger
    uint8_t version = 14;
    std::string overlayName;      // empty: none (offset 0)
    std::string configName = "Default";
    std::string gameName = "Game";
    std::string displayName;      // empty: none (the default caption)
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint8_t buildId[16] = {};
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    uint32_t flags = 0;
    uint64_t value104 = 0;
    uint64_t featureBits = 0x4;
    uint32_t steamAppId = 0;
    int32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
};

struct GameOptionsDesc {
    bool oldLayout = false;
    uint64_t flags = 0x10 | 0x200;  // show cursor, Alt+Enter
    int32_t layoutVersion = 2;
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepthCode = 0;
    int32_t resolutionCode = 0;
    int32_t frequencyCode = 0;
    std::vector<std::pair<std::string, std::string>> constants;
};

// Whether a chunk of tag `before` must come before one of tag `after` in any game file: the sound
// chunks choose their loader by the options, and the texture chunk rewrites the texture-page
// entries. Every other order is one the runner reads (the header, variables, code, scripts,
// extensions and functions in any order among themselves).
bool ChunkOrder_MustPrecede(const std::string& before, const std::string& after);

// The seed of the order a builder lays its chunks in when it chose none (neither shuffleSeed nor
// tableOrder): null, or an answer of 0, keeps the table order. Tools leave it null; the test
// programs fill it so that every game file a test builds comes in a varying but repeatable order.
extern uint64_t (*g_GameBuilderDefaultShuffle)();

class CGameBuilder {
public:
    GameHeaderDesc header;
    GameOptionsDesc options;
    bool writeHeader = true;
    bool writeOptions = true;
    bool writeStrings = true;
    // 0: the program's default order (the table order unless g_GameBuilderDefaultShuffle gives
    // a seed). Otherwise the seed of a shuffled order that keeps every ChunkOrder_MustPrecede
    // rule (the same seed gives the same order).
    uint64_t shuffleSeed = 0;
    // The table order whatever the program's default (a file laid out as a real one, byte for
    // byte); a shuffle seed still wins.
    bool tableOrder = false;
    // The seed Build lays the chunks with: 0 for the table order.
    uint64_t OrderSeed() const;

    // Adds a string to the strings chunk (once per text); answers its index.
    int32_t AddString(const std::string& text);
    const std::vector<std::string>& Strings() const { return m_strings; }
    // Appends a chunk; the reference stays valid while the builder lives.
    CChunkBuilder& AddChunk(const std::string& tag);

    // Lays the file out and returns its bytes; false with a reason when a label is missing or
    // a field cannot be written.
    bool Build(std::vector<uint8_t>& out, std::string* error = nullptr);
    // Writes the game file and the extra files beside it.
    bool WriteFile(const std::string& path, std::string* error = nullptr);

    // A file written beside the game file (name relative to the game file's folder; subfolders
    // are made). False with a reason for an empty or absolute name or one that climbs out with
    // "..". A second file of the same name replaces the first.
    bool AddFile(const std::string& name, const std::string& contents, std::string* error = nullptr);
    const std::vector<std::pair<std::string, std::string>>& Files() const { return m_files; }

    // The resources the chunks hold by name (sprites, backgrounds, fonts, sounds, paths, shaders,
    // time lines), each with its kind ("sprite") and its index among its kind, as the chunk
    // builders add them; code takes the names where it takes a number.
    struct ResourceName {
        std::string name;
        const char* kind;
        int32_t index;
    };
    void NameResource(const std::string& name, const char* kind, int32_t index) {
        if (!name.empty()) m_resourceNames.push_back({name, kind, index});
    }
    const std::vector<ResourceName>& ResourceNames() const { return m_resourceNames; }
    // Functions of the extension packages: code may call them by name.
    void NameExtensionFunction(const std::string& name) { m_extensionFunctions.push_back(name); }
    const std::vector<std::string>& ExtensionFunctions() const { return m_extensionFunctions; }

    // The debug-information file written beside the game file (the game file's name with the
    // extension ".qvdebug"); empty: none. Its layout is in docs/debug-information.md.
    void SetDebugFile(std::vector<uint8_t> bytes) { m_debugFile = std::move(bytes); }
    const std::vector<uint8_t>& DebugFile() const { return m_debugFile; }
    // The names of the rooms' instances that have creation code, in room order.
    void NoteInstanceName(const std::string& name) { m_instanceNames.push_back(name); }
    const std::vector<std::string>& InstanceNames() const { return m_instanceNames; }

    // What the build takes but a user should hear about ("line N: ..."), in the order met.
    void Warn(const std::string& text) { m_warnings.push_back(text); }
    const std::vector<std::string>& Warnings() const { return m_warnings; }

private:
    void BuildHeader(CChunkBuilder& c) const;
    void BuildOptions(CChunkBuilder& c) const;
    std::vector<std::string> m_strings;
    std::map<std::string, int32_t> m_stringIndex;
    std::vector<std::unique_ptr<CChunkBuilder>> m_chunks;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::vector<ResourceName> m_resourceNames;
    std::vector<std::string> m_extensionFunctions;
    std::vector<std::string> m_warnings;
    std::vector<uint8_t> m_debugFile;
    std::vector<std::string> m_instanceNames;
};

// Where the debug-information file of a game file goes: its name with the extension replaced by
// ".qvdebug" (added when it has none).
std::string GameBuilder_DebugFilePath(const std::string& gamePath);
