// 3-D models: lists of recorded drawing commands (primitive begin and end, the eight kinds of
// vertex, the six solid shapes) that are saved to and loaded from a text file and drawn at a
// position with a texture. The first draw with a texture records the geometry into a recorded
// primitive buffer; later draws with that texture replay the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RecordedPrimitiveBuffer;

// Command kinds, in the order of the model built-ins.
enum ModelCommandKind : int32_t {
    MODEL_PRIMITIVE_BEGIN = 0, MODEL_PRIMITIVE_END, MODEL_VERTEX, MODEL_VERTEX_COLOUR, MODEL_VERTEX_TEXTURE,
    MODEL_VERTEX_TEXTURE_COLOUR, MODEL_VERTEX_NORMAL, MODEL_VERTEX_NORMAL_COLOUR, MODEL_VERTEX_NORMAL_TEXTURE,
    MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, MODEL_BLOCK, MODEL_CYLINDER, MODEL_CONE, MODEL_ELLIPSOID, MODEL_WALL,
    MODEL_FLOOR, MODEL_KIND_COUNT
};

// One command: its kind and ten 32-bit values, floats but for the integer fields of its kind
// (colours, the closed flag and steps), which hold the integer's own bits.
struct ModelCommand {
    int32_t kind;
    union Value {
        float f;
        int32_t i;
    } values[10];
};

// Whether value n (0-based) of a command kind is an integer field.
bool Model3D_IsIntegerField(int32_t kind, int32_t n);

int32_t Model3D_Create();
void Model3D_Destroy(int32_t index);
void Model3D_Clear(int32_t index);
// Appends a command; values holds the ten values (integer fields as integers' bits).
void Model3D_AddCommand(int32_t index, int32_t kind, const ModelCommand::Value values[10]);
// The file forms (full paths, already resolved through the sandbox).
bool Model3D_Save(int32_t index, const char* path);
bool Model3D_Load(int32_t index, const char* path);
// The model text of a model, and a model read back from text (false: the model is left empty).
std::string Model3D_ToText(int32_t index);
bool Model3D_FromText(int32_t index, const char* text, size_t size);
void Model3D_Draw(int32_t index, float x, float y, float z, int64_t texture);

// Inspection (tests): the command count, a command, the number of recorded buffers.
int32_t Model3D_CommandCount(int32_t index);
const ModelCommand* Model3D_Command(int32_t index, int32_t n);
int32_t Model3D_BufferCount(int32_t index);
RecordedPrimitiveBuffer* Model3D_Buffer(int32_t index, int32_t n);
// Frees every model (game end).
void Model3D_FreeAll();
