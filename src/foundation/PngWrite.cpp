/*
 * Encodes RGBA rows through libpng and hands the bytes to a sink callback as they are produced. A
 * libpng error, or a sink refusal raised by WriteBytes, reaches Fail, which jumps back to the
 * setjmp in PngWrite_Encode, where the stage is reported and the memory freed. PngWrite_ToMemory
 * takes the same path with a vector as the sink.
 */
#include "foundation/PngWrite.h"

#include <png.h>

#include <csetjmp>

namespace {

struct Output {
    PngWriteSink sink;
    void* context;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    const Output* out = static_cast<const Output*>(png_get_io_ptr(png));
    if (!out->sink(out->context, data, length)) png_error(png, "write failed");
}

void Flush(png_structp) {}
// libpng requires that an error handler does not return, so this leaves by the jump.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warn(png_structp, png_const_charp) {}

bool AppendToVector(void* context, const uint8_t* bytes, size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + length);
    return true;
}

}  // namespace

bool PngWrite_Encode(const uint8_t* pixels, int32_t width, int32_t height, PngWriteSink sink, void* context,
                     PngWriteStage* failed) {
    PngWriteStage unused;
    // Kept out of registers: it is read after libpng jumps back.
    PngWriteStage* volatile report = failed != nullptr ? failed : &unused;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (png == nullptr) {
        *report = PNG_WRITE_CREATE_STRUCT;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        *report = PNG_WRITE_CREATE_INFO;
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    Output output{sink, context};
    // Volatile, like stage, because both change after setjmp and are read after the jump. It stays
    // null until the rows are allocated, which delete[] accepts.
    png_bytep* volatile rows = nullptr;
    volatile PngWriteStage stage = PNG_WRITE_INIT_IO;
    if (setjmp(png_jmpbuf(png)) != 0) {
        *report = stage;
        delete[] rows;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, WriteBytes, Flush);
    stage = PNG_WRITE_HEADER;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = PNG_WRITE_BYTES;
    rows = new png_bytep[static_cast<size_t>(height)];
    // Row y starts at byte y * width * 4: with width 10, row 3 starts at byte 120. The product is
    // taken in size_t so that large images do not overflow 32-bit arithmetic.
    for (int32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    png_write_image(png, rows);
    stage = PNG_WRITE_END;
    png_write_end(png, nullptr);
    delete[] rows;
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<uint8_t> PngWrite_ToMemory(const uint8_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    // A late failure can leave the first part of the image in out, so it is cleared to keep empty
    // as the sign of failure.
    if (!PngWrite_Encode(pixels, width, height, AppendToVector, &out)) out.clear();
    return out;
}
