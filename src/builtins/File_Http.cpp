// The HTTP built-ins of the file family and the completions that turn a finished request into the
// map of the HTTP event (62): text, file and buffer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/File_Builtins.h"
#include "builtins/Function_File.h"
#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "runner/Http_Get.h"
#include "vm/Argument_Convert.h"

namespace {

constexpr int32_t kHttpEvent = 62;

bool IsWebAddress(const char* url) {
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

const char* UrlOf(const HTTP_REQ_CONTEXT* c) { return c->url != nullptr ? c->url : ""; }

// The response bytes handed over: none when the transfer failed.
int64_t ResponseSize(const HTTP_REQ_CONTEXT* c) {
    if (c->buffer == nullptr || c->sizeDownloaded <= 0) return 0;
    return c->sizeDownloaded < c->bufferSize ? c->sizeDownloaded : c->bufferSize;
}

}  // namespace

int32_t Http_TextCompletion(HTTP_REQ_CONTEXT* c, void*, int32_t* asyncLoad) {
    const int64_t size = ResponseSize(c);
    char* bytes = reinterpret_cast<char*>(c->buffer);
    // The text stops at the first zero byte. A response with room after it ends in place, so
    // that a large body is not copied once more before the map takes its text.
    std::string copy;
    const char* text = "";
    if (size > 0 && size < c->bufferSize) {
        bytes[size] = '\0';
        text = bytes;
    } else if (size > 0) {
        copy.assign(bytes, ::strnlen(bytes, static_cast<size_t>(size)));
        text = copy.c_str();
    }
    const bool ok = size > 0 && !c->failed;
    *asyncLoad = CreateDsMap(6, "id", static_cast<double>(c->id), nullptr, "url", 0.0, UrlOf(c), "result", 0.0, text,
                             "http_status", static_cast<double>(c->status), nullptr, "response_headers",
                             static_cast<double>(c->ownedMap), nullptr, "status", ok ? 0.0 : -1.0, nullptr);
    return kHttpEvent;
}

namespace {

// The file completion's user data: the file name resolved into the save area (empty: refused).
struct HttpFileTarget {
    std::string path;
};

}  // namespace

int32_t Http_FileCompletion(HTTP_REQ_CONTEXT* c, void* userData, int32_t* asyncLoad) {
    const auto* target = static_cast<const HttpFileTarget*>(userData);
    const std::string path = target != nullptr ? target->path : std::string();
    // A failed transfer writes nothing; an empty response writes an empty file.
    bool written = false;
    if (!c->failed && !path.empty() && !c->bodyFile.empty()) {
        // The body already stands whole in a file beside the target: it takes the target's place.
        written = LoadSave_ReplaceSaveFileWithTemp(c->bodyFile.c_str(), path.c_str(), c->sizeDownloaded);
        c->bodyFile.clear();
    } else if (!c->failed && !path.empty()) {
        const int64_t size = ResponseSize(c);
        written = LoadSave_WriteSaveFile(path.c_str(), size > 0 ? c->buffer : reinterpret_cast<const uint8_t*>(""),
                                         static_cast<size_t>(size));
    }
    *asyncLoad = CreateDsMap(6, "id", static_cast<double>(c->id), nullptr, "url", 0.0, UrlOf(c), "result", 0.0,
                             path.c_str(), "http_status", static_cast<double>(c->status), nullptr, "response_headers",
                             static_cast<double>(c->ownedMap), nullptr, "status", written ? 0.0 : -1.0, nullptr);
    return kHttpEvent;
}

void Http_FileCleanup(HTTP_REQ_CONTEXT* c) {
    delete static_cast<HttpFileTarget*>(c->userData);
    c->userData = nullptr;
}

void* Http_FileTarget(const char* name) {
    auto* target = new HttpFileTarget;
    if (name != nullptr) {
        CreateDirectoryForPath(name);
        target->path = LoadSave_ResolveSavePath(name);
        // The download is written beside its target as it arrives: the save area must stand
        // before it starts.
        if (!target->path.empty()) LoadSave_MakeSaveArea();
    }
    return target;
}

namespace {

// The buffer completion's user data: the buffer, held in use until the request is done so that
// the script cannot delete it under the completion.
struct HttpBufferTarget {
    int32_t id = -1;
    IBuffer* buffer = nullptr;
};

// The buffer when it is still the one the request was made with.
IBuffer* TargetBuffer(const HttpBufferTarget* t) {
    if (t == nullptr || t->buffer == nullptr) return nullptr;
    IBuffer* b = Buffer_Get(t->id);
    return b == t->buffer ? b : nullptr;
}

void ReleaseTarget(HttpBufferTarget* t) {
    IBuffer* b = TargetBuffer(t);
    if (b != nullptr && b->m_InUseCount > 0) --b->m_InUseCount;
    t->buffer = nullptr;
}

}  // namespace

void* Http_BufferTarget(int32_t bufferId) {
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return nullptr;
    ++b->m_InUseCount;
    return new HttpBufferTarget{bufferId, b};
}

int32_t Http_BufferCompletion(HTTP_REQ_CONTEXT* c, void* userData, int32_t* asyncLoad) {
    auto* target = static_cast<HttpBufferTarget*>(userData);
    IBuffer* b = TargetBuffer(target);
    const int64_t size = c->failed ? 0 : ResponseSize(c);
    int64_t copied = 0;
    double position = b != nullptr ? static_cast<double>(b->m_Position) : 0.0;
    if (b != nullptr && size > 0) {
        const int32_t end =
            Buffer_CopyFromMemory(b, c->buffer, size, 0, static_cast<int32_t>(size), b->m_Position, true, false, false);
        if (end >= 0) {
            b->m_Position = end;
            position = end;
            copied = size;
        } else {
            g_pRunnerLog->Output("http_request: the response of %lld bytes does not fit buffer %d\n",
                                 static_cast<long long>(size), target->id);
        }
    }
    if (target != nullptr) ReleaseTarget(target);
    const bool ok = copied > 0 && !c->failed;
    *asyncLoad =
        CreateDsMap(8, "id", static_cast<double>(c->id), nullptr, "url", 0.0, UrlOf(c), "result", position, nullptr,
                    "http_status", static_cast<double>(c->status), nullptr, "response_headers",
                    static_cast<double>(c->ownedMap), nullptr, "contentLength", static_cast<double>(copied), nullptr,
                    "sizeDownloaded", static_cast<double>(copied), nullptr, "status", ok ? 0.0 : -1.0, nullptr);
    return kHttpEvent;
}

void Http_BufferCleanup(HTTP_REQ_CONTEXT* c) {
    auto* target = static_cast<HttpBufferTarget*>(c->userData);
    if (target != nullptr) ReleaseTarget(target);
    delete target;
    c->userData = nullptr;
}

namespace {

bool HasLineBreak(const char* text, int32_t length) {
    return text != nullptr && (std::memchr(text, '\r', static_cast<size_t>(length)) != nullptr ||
                               std::memchr(text, '\n', static_cast<size_t>(length)) != nullptr);
}

// The header lines of a ds_map, in its iteration order: "key: value" and CR LF for each entry
// whose key and value are strings. An entry holding a line break would add headers of its own: it
// is left out and logged. "Content-Length" gives the body length (-1 without it).
std::string HeadersFromDsMap(int32_t mapId, int64_t* bodyLength) {
    *bodyLength = -1;
    std::string text;
    CDS_Map* map = DsMap_Get(mapId);
    if (map == nullptr) return text;
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        if ((e->key.kind & VALUE_KIND_MASK) != VALUE_STRING || (e->value.kind & VALUE_KIND_MASK) != VALUE_STRING)
            continue;
        int32_t keyLength = 0;
        int32_t valueLength = 0;
        const char* key = Ds_StringText(e->key, &keyLength);
        const char* value = Ds_StringText(e->value, &valueLength);
        if (key == nullptr) continue;
        if (value == nullptr) value = "";
        keyLength = static_cast<int32_t>(::strnlen(key, static_cast<size_t>(keyLength)));
        valueLength = static_cast<int32_t>(::strnlen(value, static_cast<size_t>(valueLength)));
        if (HasLineBreak(key, keyLength) || HasLineBreak(value, valueLength)) {
            g_pRunnerLog->Output("http_request: header \"%.*s\" holds a line break and is not sent\n",
                                 keyLength > 64 ? 64 : keyLength, key);
            continue;
        }
        if (std::strcmp(key, "Content-Length") == 0) {
            // The body's length; libcurl writes the header itself from the length actually sent.
            char* end = nullptr;
            const long long n = std::strtoll(value, &end, 10);
            *bodyLength = n > 0 ? n : 0;
            continue;
        }
        text.append(key, static_cast<size_t>(keyLength));
        text += ": ";
        text.append(value, static_cast<size_t>(valueLength));
        text += "\r\n";
    }
    return text;
}

}  // namespace

FILE_BUILTIN(F_HttpGet) {
    RValue_SetReal(result, -1.0);
    const char* url = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    if (!IsWebAddress(url)) return;
    RValue_SetReal(result, Http_Get(url, -1, Http_TextCompletion, nullptr, nullptr));
}

FILE_BUILTIN(F_HttpPostString) {
    RValue_SetReal(result, -1.0);
    const char* url = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    if (!IsWebAddress(url)) return;
    const char* body = argc > 1 ? Argument_GetString(args, 1) : nullptr;
    RValue_SetReal(result, Http_Post(url, body != nullptr ? body : "", Http_TextCompletion, nullptr, nullptr));
}

FILE_BUILTIN(F_HttpGetFile) {
    RValue_SetReal(result, -1.0);
    const char* url = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    if (!IsWebAddress(url)) return;
    const char* name = argc > 1 ? Argument_GetString(args, 1) : nullptr;
    auto* target = static_cast<HttpFileTarget*>(Http_FileTarget(name));
    // The body goes straight into a file beside the target (a refused name gets none). It stops
    // where the save budget would refuse it: a body past what is left is not written whole first.
    const std::string path = target->path;
    // A name the save area refuses still makes the request, which then writes nothing and
    // answers status -1; the log says why.
    if (path.empty())
        g_pRunnerLog->Output("http_get_file: not allowing a download into '%s'\n", name != nullptr ? name : "");
    const int64_t room = path.empty() ? -1 : LoadSave_SaveFileRoom(path.c_str());
    RValue_SetReal(result, Http_GetFile(url, path.c_str(), room, Http_FileCompletion, Http_FileCleanup, target));
}

FILE_BUILTIN(F_HttpRequest) {
    RValue_SetReal(result, -1.0);
    const char* url = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    if (!IsWebAddress(url)) return;
    const char* method = argc > 1 ? Argument_GetString(args, 1) : nullptr;
    int64_t bodyLength = -1;
    const std::string headers = argc > 2 ? HeadersFromDsMap(Argument_GetInt32(args, 2), &bodyLength) : std::string();
    const RValue* body = argc > 3 ? &args[3] : nullptr;
    if (body != nullptr && (body->kind & VALUE_KIND_MASK) == VALUE_STRING) {
        const char* text = RValue_GetString(body);
        if (text != nullptr && *text != '\0') {
            RValue_SetReal(result,
                           Http_Request(url, method, headers.c_str(), text, -1, Http_TextCompletion, nullptr, nullptr));
            return;
        }
    }
    IBuffer* b = body != nullptr && (body->kind & VALUE_KIND_MASK) != VALUE_STRING
                     ? Buffer_Get(Argument_GetInt32(args, 3))
                     : nullptr;
    if (b != nullptr && b->m_Position != 0) {
        // The buffer's bytes from its start: as many as "Content-Length" gives, else up to the
        // first zero byte; never more than the buffer holds.
        const char* data = b->m_pData != nullptr ? reinterpret_cast<const char*>(b->m_pData) : "";
        const int64_t size = b->m_pData != nullptr ? b->m_Size : 0;
        int64_t n = bodyLength >= 0 ? bodyLength : static_cast<int64_t>(::strnlen(data, static_cast<size_t>(size)));
        if (n > size) n = size;
        RValue_SetReal(result,
                       Http_Request(url, method, headers.c_str(), data, n, Http_TextCompletion, nullptr, nullptr));
        return;
    }
    if (b != nullptr) {
        // Position 0: no body, and the response lands in the buffer, which stays in use meanwhile.
        RValue_SetReal(result, Http_Request(url, method, headers.c_str(), nullptr, -1, Http_BufferCompletion,
                                            Http_BufferCleanup, Http_BufferTarget(Argument_GetInt32(args, 3))));
        return;
    }
    // No body and no buffer: the text completion.
    RValue_SetReal(result,
                   Http_Request(url, method, headers.c_str(), nullptr, -1, Http_TextCompletion, nullptr, nullptr));
}
