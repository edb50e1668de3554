// What sprites and backgrounds made from files and downloads share: web addresses, the file
// lookup (save area first, then the game's bundle), and decoding by the first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;
class TBitmap;

// A name whose first bytes are "http://" or "https://" (case-sensitive).
bool Image_IsAddress(const char* name);
// The resolved path of a file in the save area, else in the bundle; empty when neither has it.
std::string Image_FindFile(const char* name);

// Decoded pixels (0xAARRGGBB, rows top first), released with the record.
struct DecodedImage {
    const uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    bool heldByPngReader = false;
    // Set when the memory budget of script data could not hold the pixels of an image of
    // width x height: it was not decoded.
    bool refused = false;
    DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    ~DecodedImage();
};
// JPEG (FF D8 FF), GIF ("GIF8") or PNG (89 "PNG") by the first bytes; data of no known start is
// tried as PNG when pngFallback. False when nothing decodes, or when the memory budget refused
// the pixels (refused set): their size is read from the header before anything is decoded.
bool Image_DecodeData(const uint8_t* data, size_t size, bool pngFallback, DecodedImage* out);
// A whole file of a resolved path decoded as above.
bool Image_DecodeFile(const std::string& path, bool pngFallback, DecodedImage* out);

// A new 32-bit platform bitmap of w x h from rows of pixels, which it takes over and frees.
TBitmap* Image_BitmapOfPixels(uint32_t* pixels, int32_t width, int32_t height);

// The map of a finished download of an image for the resource `index`: "filename", "id",
// "http_status", and "status" 0 with data or -1 without. Answers the map's id; the size of the
// response that lies in its buffer goes to *size (0 when there is none).
int32_t Image_DownloadMap(const HTTP_REQ_CONTEXT* context, int32_t index, size_t* size);
