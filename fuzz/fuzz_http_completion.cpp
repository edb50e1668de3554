// Finished requests of any shape through the completions that build their event maps: the
// text, file and buffer completions of the HTTP built-ins and the web sprite and background
// paths. The first bytes give the completion, the status, whether the transfer failed and the
// sizes the context claims (also past the bytes it holds), and whether a file download's body
// is held in memory or already in a finished file beside its target; the rest is the body.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "builtins/File_Builtins.h"
#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "drawing/Background_Class.h"
#include "drawing/Sprite_Class.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"
#include "runner/Async_Request.h"
#include "runner/Http_Get.h"
#include "Fuzz_Quiet.h"

namespace {

struct Shape {
    int32_t status;
    uint8_t failed;
    int64_t claimed;
    int64_t contentLength;
    const uint8_t* body;
    size_t size;
};
Shape s_shape;

// The finished request a download makes here: its context holds the body as a transfer
// leaves it.
HTTP_REQ_CONTEXT* Finished(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* user) {
    auto* c = new HTTP_REQ_CONTEXT(url, 0, completion, cleanup, user, false);
    if (s_shape.size > 0) {
        c->buffer = static_cast<uint8_t*>(MEM_ALLOC(s_shape.size));
        std::memcpy(c->buffer, s_shape.body, s_shape.size);
        c->bufferSize = static_cast<int32_t>(s_shape.size);
    }
    c->status = s_shape.status;
    c->failed = s_shape.failed;
    c->sizeDownloaded = s_shape.claimed;
    c->contentLength = s_shape.contentLength;
    c->state = ASYNC_STATE_DONE;
    return c;
}

int32_t FakeGet(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* user) {
    return Finished(url, completion, cleanup, user)->id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 20)) return 0;
    Fuzz_QuietHeadless();
    const uint8_t pick = data[0] % 5;
    s_shape.status = data[1] % 2 ? 200 : 404 + data[2];
    s_shape.failed = data[1] & 2 ? 1 : 0;
    const int64_t rest = static_cast<int64_t>(size - 8);
    // The claimed size: the bytes held, fewer, more, or a wild value.
    switch (data[3] % 4) {
        case 0: s_shape.claimed = rest; break;
        case 1: s_shape.claimed = rest / 2; break;
        case 2: s_shape.claimed = rest + data[4] * 1000; break;
        default: s_shape.claimed = (static_cast<int64_t>(data[4]) << 32) - data[5]; break;
    }
    s_shape.contentLength = static_cast<int64_t>(data[6]) << (data[7] % 40);
    s_shape.body = data + 8;
    s_shape.size = size - 8;

    switch (pick) {
        case 0: Finished("http://fuzz/text", Http_TextCompletion, nullptr, nullptr); break;
        case 1: {
            void* target = Http_FileTarget("fuzz/out.bin");
            HTTP_REQ_CONTEXT* c = Finished("http://fuzz/file", Http_FileCompletion, Http_FileCleanup, target);
            if (data[5] & 1) {
                // As a download into a file leaves it: the body in a finished file beside the
                // target, the claimed size as its size.
                const std::string path = LoadSave_ResolveSavePath("fuzz/out.bin");
                std::string temp;
                const int fd = path.empty() ? -1 : Host_File_OpenTemp(path.c_str(), &temp);
                if (fd >= 0 && !Host_File_WriteTemp(fd, s_shape.body, s_shape.size)) {
                    ::close(fd);
                    Host_File_Delete(temp.c_str());
                } else if (fd >= 0 && Host_File_FinishTemp(fd, temp.c_str())) {
                    MEM_FREE(c->buffer);
                    c->buffer = nullptr;
                    c->bufferSize = 0;
                    c->bodyFile = temp;
                }
            }
            break;
        }
        case 2: {
            const int32_t b = Buffer_Create(data[4] % 16, data[5] % 2, 1);
            Finished("http://fuzz/buffer", Http_BufferCompletion, Http_BufferCleanup, Http_BufferTarget(b));
            Async_Process();
            Buffer_Delete(b);
            return 0;
        }
        default: {
            // The web image paths, with the download answered here.
            const HttpHooks kept = g_HttpHooks;
            g_HttpHooks.get = FakeGet;
            if (pick == 3)
                Sprite_Add("http://fuzz/s.png", 1 + data[4] % 4, false, false, false, false, 0, 0);
            else
                Background_Add("http://fuzz/b.png", false, false, false);
            g_HttpHooks = kept;
            break;
        }
    }
    Async_Process();
    Sprite_Clear();
    Background_Clear();
    return 0;
}
