#include "graphics/Image_PNGWrite.h"

#include "builtins/Function_File.h"
#include "foundation/Console.h"
#include "data/FileHandle.h"
#include "foundation/LoadSave.h"
#include "graphics/Image_Decode.h"

#include <png.h>

#include <csetjmp>

namespace {

void PNGWrite_Callback(png_structp png, png_bytep data, png_size_t length) {
    FileHandle* file = static_cast<FileHandle*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || FileHandle_Write(data, 1, static_cast<int32_t>(length), file) != static_cast<int32_t>(length))
        png_error(png, "write failed");
}

void PNGFlush_Callback(png_structp) {}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Encodes into the file handle's memory; false (with the log line of the failed stage) on error.
bool Encode(FileHandle* file, const uint8_t* pixels, int32_t width, int32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) {
        g_pRunnerLog->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        g_pRunnerLog->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_bytep* volatile rows = nullptr;
    const char* volatile stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png)) != 0) {
        g_pRunnerLog->Output("%s", stage);
        delete[] rows;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, PNGWrite_Callback, PNGFlush_Callback);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes";
    rows = new png_bytep[static_cast<size_t>(height)];
    for (int32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    png_write_image(png, rows);
    stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    delete[] rows;
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (name == nullptr || pixels == nullptr || !Image_SizeAllowed(width, height)) return false;
    char resolved[2048];
    if (!LoadSave_ResolveSavePath(resolved, sizeof resolved, name)) return false;
    CreateDirectoryForPath(resolved);
    FileHandle* file = FileHandle_Open(name, "wb");
    if (file == nullptr) return false;
    if (!Encode(file, pixels, width, height)) {
        // The image is encoded in memory: a failure writes nothing, and the old file stays.
        file->writable = 0;
        FileHandle_Close(file);
        return false;
    }
    return FileHandle_Close(file);
}
