/*
 * Keeps models as lists of drawing commands and caches their geometry per texture. Commands come
 * in through Model3D_AddCommand or from text; Model3D_Draw replays them into the 3-D builder while
 * g_RecordingTarget points at a new buffer, and later draws with the same texture only draw that
 * buffer. An index from Model3D_Create names a slot in s_models and stays valid until
 * Model3D_Destroy empties the slot for reuse. Calls with an unknown index do nothing or return an
 * empty result. Clearing or loading drops both the commands and the recorded buffers.
 */
#include "graphics/Model3D.h"

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/String_Format.h"
#include "graphics/D3D_Primitive.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Recorded_Buffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The commands are the lasting content; the buffers, a list linked from head to tail with one
// entry per texture value drawn, are made from them and owned by the model.
struct Model {
    std::vector<ModelCommand> commands;
    RecordedPrimitiveBuffer* head = nullptr;
    RecordedPrimitiveBuffer* tail = nullptr;
    int32_t bufferCount = 0;

    void FreeBuffers() {
        while (head != nullptr) {
            RecordedPrimitiveBuffer* b = head;
            head = b->next;
            // A buffer about to be deleted must not stay the recording target, or the global would
            // point at freed memory.
            if (g_RecordingTarget == b) g_RecordingTarget = nullptr;
            b->Free();
            delete b;
        }
        tail = nullptr;
        bufferCount = 0;
    }
    void Reset() {
        commands.clear();
        commands.shrink_to_fit();
        FreeBuffers();
    }
};

std::vector<Model*> s_models;

Model* Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_models.size()) return nullptr;
    return s_models[static_cast<size_t>(index)];
}

// A float read back into an integer field: truncated, NaN and values outside int32 giving 0.
int32_t FloatToField(float f) {
    // NaN fails both comparisons, so the negated test catches it too; the upper bound is exclusive
    // because 2147483648 is one more than int32_t holds.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
}

// Skips CR, LF and NUL; the line runs to the next of them or the end.
bool ReadLine(const char*& p, const char* end, std::string& line) {
    while (p < end && (*p == '\r' || *p == '\n' || *p == '\0')) ++p;
    if (p >= end) return false;
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    line.assign(start, p);
    return true;
}

// Reads the leading decimal integer of a text (after blanks); false when there is none.
bool ScanInt(const char*& s, int64_t* out) {
    char* after = nullptr;
    // An overflowing number comes back clamped to the range of long long, so the caller still has
    // to check the range it needs.
    const long long v = std::strtoll(s, &after, 10);
    if (after == s) return false;
    s = after;
    *out = v;
    return true;
}

bool ScanFloat(const char*& s, float* out) {
    char* after = nullptr;
    const float v = std::strtof(s, &after);
    if (after == s) return false;
    s = after;
    *out = v;
    return true;
}

}  // namespace

// Writing and reading text both ask this function, and Replay reads the same fields through .i, so
// a new kind has to agree in all three places. In MODEL_VERTEX_COLOUR the colour follows three
// floats, hence n == 3.
bool Model3D_IsIntegerField(int32_t kind, int32_t n) {
    switch (kind) {
    case MODEL_VERTEX_COLOUR: return n == 3;
    case MODEL_VERTEX_TEXTURE_COLOUR: return n == 5;
    case MODEL_VERTEX_NORMAL_COLOUR: return n == 6;
    case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR: return n == 8;
    case MODEL_CYLINDER:
    case MODEL_CONE: return n == 8 || n == 9;
    case MODEL_ELLIPSOID: return n == 8;
    default: return false;
    }
}

int32_t Model3D_Create() {
    for (size_t i = 0; i < s_models.size(); ++i)
        if (s_models[i] == nullptr) {
            s_models[i] = new Model;
            return static_cast<int32_t>(i);
        }
    if (s_models.size() == s_models.capacity()) s_models.reserve(s_models.capacity() + 16);
    s_models.push_back(new Model);
    return static_cast<int32_t>(s_models.size() - 1);
}

void Model3D_Destroy(int32_t index) {
    Model* m = Get(index);
    if (m == nullptr) return;
    m->Reset();
    delete m;
    s_models[static_cast<size_t>(index)] = nullptr;
}

void Model3D_Clear(int32_t index) {
    if (Model* m = Get(index)) m->Reset();
}

void Model3D_FreeAll() {
    for (size_t i = 0; i < s_models.size(); ++i) Model3D_Destroy(static_cast<int32_t>(i));
    s_models.clear();
    s_models.shrink_to_fit();
}

// Buffers already recorded are left alone and hold the commands present when they were made;
// Model3D_Clear drops them.
void Model3D_AddCommand(int32_t index, int32_t kind, const ModelCommand::Value values[10]) {
    Model* m = Get(index);
    if (m == nullptr) return;
    if (m->commands.size() == m->commands.capacity())
        m->commands.reserve(m->commands.empty() ? 32 : m->commands.size() * 2);
    ModelCommand c;
    c.kind = kind;
    std::memcpy(c.values, values, sizeof c.values);
    m->commands.push_back(c);
}

std::string Model3D_ToText(int32_t index) {
    const Model* m = Get(index);
    if (m == nullptr) return std::string();
    // Text mode of the design's platform: every line ends in CR LF.
    std::string text = "100\r\n" + std::to_string(m->commands.size()) + "\r\n";
    for (const ModelCommand& c : m->commands) {
        text += std::to_string(c.kind);
        for (int32_t n = 0; n < 10; ++n) {
            // Integer fields pass through float, as they do again when read, so values beyond 2^24
            // may lose low bits: 16777217 is written as 16777216.0000.
            const double v = Model3D_IsIntegerField(c.kind, n) ? double(float(c.values[n].i)) : double(c.values[n].f);
            text += String_Format(" %10.4f", v);
        }
        text += "\r\n";
    }
    return text;
}

bool Model3D_Save(int32_t index, const char* path) {
    // Checked here because Model3D_ToText gives an empty string for an unknown index, which would
    // otherwise be written as a file.
    if (Get(index) == nullptr || path == nullptr) return false;
    const std::string text = Model3D_ToText(index);
    return LoadSave_WriteFile(path, text.data(), text.size());
}

// Empties the model first and fills it only once all promised lines have been read, so any failure
// leaves it empty.
bool Model3D_FromText(int32_t index, const char* text, size_t size) {
    Model* m = Get(index);
    if (m == nullptr) return false;
    m->Reset();
    if (text == nullptr) return false;
    const char* p = text;
    const char* end = text + size;
    std::string line;
    if (!ReadLine(p, end, line) || line != "100") return false;
    int64_t count = 0;
    if (ReadLine(p, end, line)) {
        const char* s = line.c_str();
        // A missing or unreadable count line means no commands, and the call then succeeds with an
        // empty model.
        if (!ScanInt(s, &count)) count = 0;
    }
    // The count must be met by the lines present; a file that promises more fails whole.
    if (count < 0) return false;
    std::vector<ModelCommand> commands;
    for (int64_t k = 0; k < count; ++k) {
        if (!ReadLine(p, end, line)) return false;
        ModelCommand c{};
        const char* s = line.c_str();
        int64_t kind = 0;
        // The kind is needed before the values, since it decides which of them are stored as
        // integers.
        if (ScanInt(s, &kind) && kind >= INT32_MIN && kind <= INT32_MAX) c.kind = static_cast<int32_t>(kind);
        for (int32_t n = 0; n < 10; ++n) {
            float f = 0.0f;
            if (!ScanFloat(s, &f)) {
                // Absent values stay 0, and so does everything after them.
                for (; n < 10; ++n) c.values[n].i = 0;
                break;
            }
            if (Model3D_IsIntegerField(c.kind, n))
                c.values[n].i = FloatToField(f);
            else
                c.values[n].f = f;
        }
        commands.push_back(c);
    }
    m->commands = std::move(commands);
    return true;
}

bool Model3D_Load(int32_t index, const char* path) {
    Model* m = Get(index);
    if (m == nullptr) return false;
    m->Reset();
    int64_t size = 0;
    void* data = path != nullptr ? LoadSave_ReadFile(path, &size) : nullptr;
    if (data == nullptr) return false;
    const bool ok = Model3D_FromText(index, static_cast<const char*>(data), static_cast<size_t>(size));
    MEM_FREE(data);
    return ok;
}

namespace {

// Kinds that carry no colour of their own; the range test for the solid shapes relies on
// MODEL_BLOCK to MODEL_FLOOR standing together in the enum.
bool UsesDrawColour(int32_t kind) {
    return kind == MODEL_VERTEX || kind == MODEL_VERTEX_TEXTURE || kind == MODEL_VERTEX_NORMAL ||
           kind == MODEL_VERTEX_NORMAL_TEXTURE || (kind >= MODEL_BLOCK && kind <= MODEL_FLOOR);
}

// Rounds to nearest, by default with halves to the even side (2.5 gives 2), where FloatToField
// truncates; the range guard is the same.
int32_t RoundKind(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(std::nearbyint(f));
}

void Replay(const ModelCommand& c, int64_t texture) {
    const ModelCommand::Value* v = c.values;
    switch (c.kind) {
    case MODEL_PRIMITIVE_BEGIN: D3D_PrimitiveBegin(RoundKind(v[0].f), texture); break;
    case MODEL_PRIMITIVE_END: D3D_PrimitiveEnd(); break;
    case MODEL_VERTEX: D3D_Vertex(v[0].f, v[1].f, v[2].f); break;
    case MODEL_VERTEX_COLOUR: D3D_VertexColour(v[0].f, v[1].f, v[2].f, v[3].i, v[4].f); break;
    case MODEL_VERTEX_TEXTURE: D3D_VertexTexture(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f); break;
    case MODEL_VERTEX_TEXTURE_COLOUR: D3D_VertexTextureColour(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].i, v[6].f); break;
    case MODEL_VERTEX_NORMAL: D3D_VertexNormal(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f); break;
    case MODEL_VERTEX_NORMAL_COLOUR:
        D3D_VertexNormalColour(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, v[6].i, v[7].f);
        break;
    case MODEL_VERTEX_NORMAL_TEXTURE:
        D3D_VertexNormalTexture(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, v[6].f, v[7].f);
        break;
    case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR:
        D3D_VertexNormalTextureColour(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, v[6].f, v[7].f, v[8].i, v[9].f);
        break;
    case MODEL_BLOCK: D3D_DrawBlock(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f); break;
    case MODEL_CYLINDER:
        D3D_DrawCylinder(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f, v[8].i != 0, v[9].i);
        break;
    case MODEL_CONE:
        D3D_DrawCone(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f, v[8].i != 0, v[9].i);
        break;
    case MODEL_ELLIPSOID:
        D3D_DrawEllipsoid(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f, v[8].i);
        break;
    case MODEL_WALL: D3D_DrawWall(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f); break;
    case MODEL_FLOOR: D3D_DrawFloor(v[0].f, v[1].f, v[2].f, v[3].f, v[4].f, v[5].f, texture, v[6].f, v[7].f); break;
    default: break;
    }
}

}  // namespace

void Model3D_Draw(int32_t index, float x, float y, float z, int64_t texture) {
    Model* m = Get(index);
    if (m == nullptr) return;
    // Bit 0 is kept clear in real colours because kRecordedNeverRecolour is 1: 0xFFFFFF becomes
    // 0xFFFFFE, and no colour can be taken for the marker.
    const uint32_t colour = g_DrawColour & ~1u;
    for (RecordedPrimitiveBuffer* b = m->head; b != nullptr; b = b->next) {
        if (b->texture != texture) continue;
        // Only a buffer with vertices in the draw colour follows a change of it, and only when the
        // colour differs, since recolouring throws the device buffers away.
        if (b->recordedColour != kRecordedNeverRecolour && b->recordedColour != colour) b->Recolour(colour);
        b->Draw(x, y, z);
        return;
    }
    auto* b = new RecordedPrimitiveBuffer;
    b->recordedColour = colour;
    b->texture = texture;
    b->previous = m->tail;
    if (m->tail != nullptr)
        m->tail->next = b;
    else
        m->head = b;
    m->tail = b;
    ++m->bufferCount;
    // The replay below is collected in b as long as this is set; it is cleared again before b is
    // drawn.
    g_RecordingTarget = b;
    bool followsDrawColour = false;
    for (const ModelCommand& c : m->commands) {
        followsDrawColour = followsDrawColour || UsesDrawColour(c.kind);
        Replay(c, texture);
    }
    // With no command in the draw colour, later colour changes must not touch vertices that merely
    // share its value.
    if (!followsDrawColour) b->recordedColour = kRecordedNeverRecolour;
    g_RecordingTarget = nullptr;
    b->Draw(x, y, z);
}

int32_t Model3D_CommandCount(int32_t index) {
    const Model* m = Get(index);
    return m != nullptr ? static_cast<int32_t>(m->commands.size()) : 0;
}

// The result points into the model's command vector, so it goes stale when a command is added or
// the model is cleared, loaded or destroyed.
const ModelCommand* Model3D_Command(int32_t index, int32_t n) {
    const Model* m = Get(index);
    if (m == nullptr || n < 0 || static_cast<size_t>(n) >= m->commands.size()) return nullptr;
    return &m->commands[static_cast<size_t>(n)];
}

int32_t Model3D_BufferCount(int32_t index) {
    const Model* m = Get(index);
    return m != nullptr ? m->bufferCount : 0;
}

RecordedPrimitiveBuffer* Model3D_Buffer(int32_t index, int32_t n) {
    const Model* m = Get(index);
    RecordedPrimitiveBuffer* b = m != nullptr ? m->head : nullptr;
    for (; b != nullptr && n > 0; --n) b = b->next;
    return b;
}
