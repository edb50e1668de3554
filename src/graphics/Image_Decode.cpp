/*
 * Decodes JPEG, GIF and PNG data held in memory to 32-bit pixels, or reads only their dimensions.
 * JPEG and GIF decoding hand the caller a newly allocated buffer. PNG works through a reader
 * record, and PNG_Load keeps one such record process-wide that owns the returned pixels until
 * PNG_Free or PNG_LoadForTexture releases it. libjpeg and libpng report fatal errors by a long
 * jump back into the decoding function, so whatever must be freed afterwards has to be reachable
 * from there. The decoders check dimensions against shared limits before allocating pixels.
 */
#include "graphics/Image_Decode.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Texture.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {
#ifdef KORVANE_FUZZ
// Fuzzing builds take at most 2^22 pixels, so that a header of a few bytes asking for a canvas of
// a gigabyte does not stall a run; every check is otherwise the same.
constexpr int64_t kMaxPixels = int64_t(1) << 22;
#else
constexpr int64_t kMaxPixels = kImageMaxPixels;
#endif
}  // namespace

bool Image_SizeAllowed(int64_t width, int64_t height) {
    // The sides are tested before the product, so only bounded values are multiplied, and in 64
    // bits.
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide && width * height <= kMaxPixels;
}

// ---- JPEG ----

namespace {

// The library's errors return to the decoder instead of ending the process.
struct JpegError {
    // Must stay the first member: the library knows only this part, and JpegErrorExit casts its
    // address back to the whole structure.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    // libjpeg requires that this handler does not return, so control goes to the setjmp of the
    // running decoder.
    longjmp(e->jump, 1);
}

// Replaces the library's default, which prints messages to the standard error stream.
void JpegSilent(j_common_ptr) {}

}  // namespace

uint32_t* JPEG_Decode(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegSilent;
    // Both pointers change after setjmp and are read after the jump; without volatile their values
    // would be indeterminate there.
    uint32_t* volatile pixels = nullptr;
    uint8_t* volatile line = nullptr;
    // The jump target must be set before the first library call that can fail.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        MemoryManager::Free(line);
        MemoryManager::Free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // The library's memory source stops at the end of the data (it ends the stream there).
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    int header;
    // A stream with tables but no image yields no dimensions, so reading goes on until an image
    // header or an error.
    while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    // The header's size is checked before jpeg_start_decompress, which allocates the library's
    // working buffers.
    if (header != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int32_t w = static_cast<int32_t>(info.output_width), h = static_cast<int32_t>(info.output_height);
    const int32_t components = info.output_components;
    // Checked again on the output values, since these and not the header's sizes determine the
    // buffers below.
    if (!Image_SizeAllowed(w, h) || components <= 0 || components > 4) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // One row of interleaved components; each row is expanded from here into the pixel buffer.
    line = static_cast<uint8_t*>(MemoryManager::Alloc(w * components, __FILE__, __LINE__, false));
    pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<int32_t>(int64_t(w) * h * 4), __FILE__, __LINE__, true));
    while (info.output_scanline < info.output_height) {
        const int32_t row = static_cast<int32_t>(info.output_scanline);
        JSAMPROW rows[1] = {line};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = pixels + static_cast<size_t>(row) * w;
        const uint8_t* in = line;
        for (int32_t x = 0; x < w; ++x, in += components) {
            switch (components) {
            // Multiplying by 0x010101 copies grey into all three channels: 0x80 becomes 0x808080,
            // with full alpha added.
            case 1: out[x] = 0xFF000000u | in[0] * 0x010101u; break;
            case 3: out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]; break;
            case 4: out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]; break;
            default: break;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(line);
    *width = w;
    *height = h;
    return pixels;
}

// Uses the same error jump as JPEG_Decode but stops after the header, so there are no buffers to
// free on failure.
bool JPEG_Size(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegSilent;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    int header;
    while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    // The decoder's output size, as jpeg_start_decompress would set it.
    const bool ok = header == JPEG_HEADER_OK;
    // Fills in output_width and output_height without starting decompression.
    if (ok) jpeg_calc_output_dimensions(&info);
    *width = static_cast<int32_t>(info.output_width);
    *height = static_cast<int32_t>(info.output_height);
    jpeg_destroy_decompress(&info);
    return ok;
}

// ---- GIF ----

namespace {

// The read cursor over the caller's bytes; position never passes size, which keeps the subtraction
// in GifRead from wrapping.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int GifRead(GifFileType* gif, GifByteType* out, int count) {
    GifSource* s = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    // At the end of the data fewer bytes than asked are returned, which giflib takes as a failed
    // read.
    if (n > s->size - s->position) n = s->size - s->position;
    std::memcpy(out, s->data + s->position, n);
    s->position += n;
    return static_cast<int>(n);
}

// Reads the records up to the first image: its descriptor, and the transparent index of a
// graphics-control block met on the way. False when there is no image.
bool GifFirstImage(GifFileType* gif, int* transparent) {
    *transparent = -1;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            bool first = true;
            while (block != nullptr) {
                // block[0] is the length of the sub-block, which is 4 for a graphics control. Bit
                // 0 of block[1] says that a transparent colour exists and block[4] is its index.
                // Only the first sub-block is examined.
                if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && (block[1] & 1)) *transparent = block[4];
                first = false;
                // All sub-blocks have to be consumed before the next record can be read; a null
                // block marks the end.
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            return DGifGetImageDesc(gif) != GIF_ERROR;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return false;
}

}  // namespace

bool GIF_Size(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (data == nullptr || size == 0) return false;
    GifSource source{static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    // Opening already reads the logical screen size, so no image record is needed here.
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr) return false;
    *width = gif->SWidth;
    *height = gif->SHeight;
    DGifCloseFile(gif, &error);
    return true;
}

uint32_t* GIF_Decode(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (data == nullptr || size == 0) return nullptr;
    GifSource source{static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr) return nullptr;
    uint32_t* pixels = nullptr;
    uint8_t* line = nullptr;
    int transparent = -1;
    const int32_t w = gif->SWidth, h = gif->SHeight;
    // The canvas has the size of the logical screen; the image may be smaller and placed anywhere
    // on it, so it is checked separately below.
    if (Image_SizeAllowed(w, h) && GifFirstImage(gif, &transparent)) {
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : d.ColorMap;
        if (map != nullptr && Image_SizeAllowed(d.Width, d.Height)) {
            pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<int32_t>(int64_t(w) * h * 4), __FILE__, __LINE__, true));
            line = static_cast<uint8_t*>(MemoryManager::Alloc(d.Width, __FILE__, __LINE__, false));
            // Rows of an interlaced image arrive in four passes.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            bool ok = true;
            for (int pass = 0; pass < passes && ok; ++pass) {
                const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
                // An interlaced image of height 10 delivers its rows in the order 0, 8, 4, 2, 6,
                // 1, 3, 5, 7, 9. The row number, not the arrival order, gives the position on the
                // canvas.
                for (int row = start; row < d.Height && ok; row += step) {
                    // A row is read even when it falls outside the canvas, because the compressed
                    // data has to be consumed in sequence.
                    if (DGifGetLine(gif, line, d.Width) == GIF_ERROR) {
                        ok = false;
                        break;
                    }
                    const int64_t y = int64_t(d.Top) + row;
                    if (y < 0 || y >= h) continue;
                    for (int x = 0; x < d.Width; ++x) {
                        const int64_t cx = int64_t(d.Left) + x;
                        if (cx < 0 || cx >= w) continue;
                        const int index = line[x];
                        // An index beyond the colour map leaves the canvas pixel as it was
                        // allocated.
                        if (index >= map->ColorCount) continue;
                        const GifColorType& c = map->Colors[index];
                        // A transparent pixel keeps its palette colour and gets only its alpha set
                        // to zero.
                        const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
                        pixels[y * w + cx] = alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                    }
                }
            }
            // An image cut short keeps the rows that arrived, like the library's own reader.
            (void)ok;
        }
    }
    MemoryManager::Free(line);
    // The image descriptor and the colour map belong to the GIF handle, so it is closed only after
    // drawing.
    DGifCloseFile(gif, &error);
    if (pixels != nullptr) {
        *width = w;
        *height = h;
    }
    return pixels;
}

// ---- PNG ----

namespace {

// Everything one PNG read needs or allocates. Keeping the handles and buffers here rather than in
// local variables lets PngRelease find them after an error jump.
struct PngReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    int32_t width = -1, height = -1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};
// The single image held for PNG_Load, null when none is held.
PngReader* s_png = nullptr;

void PngReadData(png_structp png, png_bytep out, png_size_t count) {
    PngReader* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // A short read is an error here: png_error calls PngError, which jumps back to the setjmp in
    // PngRead. As position never passes size, the subtraction cannot wrap.
    if (count > r->size - r->position) png_error(png, "read past the end of the data");
    std::memcpy(out, r->data + r->position, count);
    r->position += count;
}

// libpng requires that this handler does not return. The message is dropped, and PngOpen logs a
// general line instead.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRelease(PngReader* r) {
    if (r->png != nullptr) png_destroy_read_struct(&r->png, r->info != nullptr ? &r->info : nullptr,
                                                   r->endInfo != nullptr ? &r->endInfo : nullptr);
    MemoryManager::Free(r->pixels);
    MemoryManager::Free(r->rows);
    // The pointers are cleared so that a record already released holds no stale handles or
    // buffers.
    r->png = nullptr;
    r->info = r->endInfo = nullptr;
    r->pixels = nullptr;
    r->rows = nullptr;
}

// Decodes into the reader record (whole image or header only). False after a failure, with the
// record released.
bool PngRead(PngReader* r, bool wholeImage) {
    if (r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
        g_pRunnerLog->Output("Not a PNG\n");
        return false;
    }
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (r->png == nullptr) return false;
    r->info = png_create_info_struct(r->png);
    r->endInfo = png_create_info_struct(r->png);
    if (r->info == nullptr || r->endInfo == nullptr) return false;
    // Errors from the libpng calls below land here, and the handles and buffers made so far stay
    // in the record for PngOpen to release.
    if (setjmp(png_jmpbuf(r->png)) != 0) return false;
    png_set_user_limits(r->png, kImageMaxSide, kImageMaxSide);
    // The signature has been checked above, so reading starts after its eight bytes. This value
    // and the count given to png_set_sig_bytes must agree, or libpng would look for the signature
    // in the wrong place.
    r->position = 8;
    png_set_read_fn(r->png, r, PngReadData);
    png_set_sig_bytes(r->png, 8);
    png_read_info(r->png, r->info);
    const int type = png_get_color_type(r->png, r->info);
    const int depth = png_get_bit_depth(r->png, r->info);
    // A palette with a transparency chunk expands to four channels by itself; one without it needs
    // the opaque filler added below.
    const bool paletteAlpha = type == PNG_COLOR_TYPE_PALETTE && png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    // Every image comes out as 8-bit channels: 16-bit channels are cut, grey below 8 bits grows.
    if (depth == 16) png_set_strip_16(r->png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
    // Types that carry no alpha get an opaque fourth byte, so that a pixel takes four bytes
    // whatever the file's type.
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(r->png, r->info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (!Image_SizeAllowed(w, h)) return false;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
    // Blue comes first in memory, so on a little-endian machine a pixel reads as 0xAARRGGBB. Grey
    // images need no swap because their three channels are equal.
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(r->png);
    // Lets png_read_image run all the passes of an interlaced file by itself.
    png_set_interlace_handling(r->png);
    // Applies the conversions requested above to the image information; without it the row size
    // below would still describe the file's own format.
    png_read_update_info(r->png, r->info);
    r->width = static_cast<int32_t>(w);
    r->height = static_cast<int32_t>(h);
    // A header-only read ends with the dimensions set and no pixel buffer allocated.
    if (!wholeImage) return true;
    const size_t rowBytes = png_get_rowbytes(r->png, r->info);
    // PNG_Load hands the buffer out as 32-bit pixels, so a row of any other size is refused.
    if (rowBytes != static_cast<size_t>(w) * 4) return false;
    r->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<int32_t>(rowBytes * h), __FILE__, __LINE__, false));
    r->rows = static_cast<png_bytep*>(MemoryManager::Alloc(static_cast<int32_t>(sizeof(png_bytep) * h), __FILE__, __LINE__, false));
    // libpng takes one pointer per row; here they point into a single block without gaps.
    for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->pixels + rowBytes * y;
    png_read_image(r->png, r->rows);
    return true;
}

PngReader* PngOpen(const void* data, size_t size, bool wholeImage) {
    PngReader* r = new PngReader;
    r->data = static_cast<const uint8_t*>(data);
    // Null data gets size 0, so the length test in PngRead refuses it before a byte is read.
    r->size = data != nullptr ? size : 0;
    if (!PngRead(r, wholeImage)) {
        // PngRead can fail at several points with handles or buffers already made; this one call
        // covers them all.
        PngRelease(r);
        g_pRunnerLog->Output("ReadPNG :: a PNG error occured\n");
        delete r;
        return nullptr;
    }
    return r;
}

}  // namespace

uint32_t* PNG_Load(const void* data, size_t size, int32_t* width, int32_t* height, int32_t) {
    // While an image is held, data and size are not looked at and the held image is returned
    // again. PNG_Free has to come before loading another one.
    if (s_png == nullptr) s_png = PngOpen(data, size, true);
    if (s_png == nullptr) {
        *width = *height = -1;
        return nullptr;
    }
    *width = s_png->width;
    *height = s_png->height;
    // The pixels stay the property of the held record, so the caller must not free them or use
    // them after PNG_Free.
    return reinterpret_cast<uint32_t*>(s_png->pixels);
}

void PNG_Free() {
    if (s_png == nullptr) return;
    PngRelease(s_png);
    delete s_png;
    s_png = nullptr;
}

bool PNG_LoadForTexture(const void* data, size_t size, int32_t* width, int32_t* height, int32_t) {
    // The reader record is process-wide: a held image is released first.
    PNG_Free();
    // Only the header is read, so the caller receives the dimensions and no pixels, and nothing is
    // left held.
    PngReader* r = PngOpen(data, size, false);
    if (r == nullptr) {
        *width = *height = -1;
        return false;
    }
    *width = r->width;
    *height = r->height;
    PngRelease(r);
    delete r;
    return true;
}
