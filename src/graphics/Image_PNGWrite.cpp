/*
 * Turns a block of RGBA pixels into a PNG file in the save area. write_png_file checks its input,
 * opens a file handle and hands it to Encode, which lets the PNG encoder push its bytes through
 * WriteToFile into that handle. The save counts as done only when closing the handle succeeds as
 * well.
 */
#include "graphics/Image_PNGWrite.h"

#include "builtins/Function_File.h"
#include "foundation/Console.h"
#include "data/FileHandle.h"
#include "foundation/LoadSave.h"
#include "foundation/PngWrite.h"
#include "graphics/Image_Decode.h"

namespace {

// Receives the encoder's output; the length is checked first because the cast to int32_t would
// garble a larger one, and a short write counts as failure.
bool WriteToFile(void* context, const uint8_t* bytes, size_t length) {
    FileHandle* file = static_cast<FileHandle*>(context);
    return length <= 0x7FFFFFFF &&
           FileHandle_Write(bytes, 1, static_cast<int32_t>(length), file) == static_cast<int32_t>(length);
}

// Encodes into the file handle's memory; false (with the log line of the failed stage) on error.
bool Encode(FileHandle* file, const uint8_t* pixels, int32_t width, int32_t height) {
    PngWriteStage failed = PNG_WRITE_INIT_IO;
    if (PngWrite_Encode(pixels, width, height, WriteToFile, file, &failed)) return true;
    switch (failed) {
        case PNG_WRITE_CREATE_STRUCT: g_pRunnerLog->Output("[write_png_file] png_create_write_struct failed\n"); break;
        case PNG_WRITE_CREATE_INFO: g_pRunnerLog->Output("[write_png_file] png_create_info_struct failed\n"); break;
        case PNG_WRITE_INIT_IO: g_pRunnerLog->Output("[write_png_file] Error during init_io\n"); break;
        case PNG_WRITE_HEADER: g_pRunnerLog->Output("[write_png_file] Error during writing header\n"); break;
        case PNG_WRITE_BYTES: g_pRunnerLog->Output("[write_png_file] Error during writing bytes"); break;
        case PNG_WRITE_END: g_pRunnerLog->Output("[write_png_file] Error during end of write"); break;
    }
    return false;
}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (name == nullptr || pixels == nullptr || !Image_SizeAllowed(width, height)) return false;
    char resolved[2048];
    if (!LoadSave_ResolveSavePath(resolved, sizeof resolved, name)) return false;
    // The resolved path serves only to create missing folders, which must exist before the open;
    // the open itself takes the unresolved name.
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
