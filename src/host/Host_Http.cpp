#include "host/Host_Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

struct HttpSettings {
    std::string caFile;
    long connectTimeout = 60;
    long stallTimeout = 30;
    std::string noProxy;
};
HttpSettings s_settings;
bool s_initialised = false;
// Connections, resolved names and TLS sessions kept between transfers, so that requests to one
// server reuse its connections; each kind has its own lock.
CURLSH* s_share = nullptr;
std::mutex s_shareLocks[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    s_shareLocks[static_cast<int>(data) % CURL_LOCK_DATA_LAST].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    s_shareLocks[static_cast<int>(data) % CURL_LOCK_DATA_LAST].unlock();
}
// Guards the multi handle a waiting transfer may be woken through.
std::mutex s_wakeLock;

long SecondsFromEnv(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v <= 0 || v > 86400) return fallback;
    return v;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

void Host_Http_Init() {
    if (s_initialised) return;
    s_initialised = true;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    s_share = curl_share_init();
    if (s_share != nullptr) {
        curl_share_setopt(s_share, CURLSHOPT_LOCKFUNC, LockShare);
        curl_share_setopt(s_share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl_share_setopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    const char* ca = std::getenv("KORVANE_HTTP_CA_FILE");
    s_settings.caFile = ca != nullptr ? ca : "";
    s_settings.connectTimeout = SecondsFromEnv("KORVANE_HTTP_CONNECT_TIMEOUT", 60);
    s_settings.stallTimeout = SecondsFromEnv("KORVANE_HTTP_STALL_TIMEOUT", 30);
    // The user's exceptions are kept; loopback is always one of them.
    const char* user = std::getenv("no_proxy");
    if (user == nullptr || *user == '\0') user = std::getenv("NO_PROXY");
    s_settings.noProxy = "localhost,127.0.0.0/8,::1";
    if (user != nullptr && *user != '\0') {
        if (std::strcmp(user, "*") == 0)
            s_settings.noProxy = "*";
        else
            s_settings.noProxy += std::string(",") + user;
    }
}

bool Host_Http_CheckAddress(const std::string& url, std::string* canonical, std::string* error) {
    if (url.size() > kHostHttpMaxAddress) {
        *error = "the address is longer than 2048 bytes";
        return false;
    }
    for (unsigned char c : url) {
        if (c < 0x21 || c == 0x7F) {
            *error = "the address holds a space or a control character";
            return false;
        }
    }
    CURLU* h = curl_url();
    if (h == nullptr) {
        *error = "out of memory";
        return false;
    }
    bool ok = false;
    CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0);
    if (rc == CURLUE_OK) {
        char* scheme = nullptr;
        char* port = nullptr;
        rc = curl_url_get(h, CURLUPART_SCHEME, &scheme, 0);
        if (rc == CURLUE_OK && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0)) {
            // The plain scheme on the secure port is sent secure.
            if (std::strcmp(scheme, "http") == 0 && curl_url_get(h, CURLUPART_PORT, &port, 0) == CURLUE_OK &&
                std::strcmp(port, "443") == 0)
                rc = curl_url_set(h, CURLUPART_SCHEME, "https", 0);
            char* whole = nullptr;
            if (rc == CURLUE_OK) rc = curl_url_get(h, CURLUPART_URL, &whole, 0);
            if (rc == CURLUE_OK) {
                *canonical = whole;
                ok = true;
            }
            curl_free(whole);
        } else if (rc == CURLUE_OK) {
            *error = "the scheme is neither http nor https";
        }
        curl_free(scheme);
        curl_free(port);
    }
    if (!ok && error->empty()) *error = curl_url_strerror(rc);
    curl_url_cleanup(h);
    return ok;
}

CHostHttpTransfer::CHostHttpTransfer(HostHttpRequest request) : m_request(std::move(request)) {}

CHostHttpTransfer::~CHostHttpTransfer() {
    Abort();
    Join();
    std::free(m_body);
}

bool CHostHttpTransfer::Start(std::string* error) {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        *error = e.what();
        return false;
    }
    return true;
}

void CHostHttpTransfer::Abort() {
    m_abort.store(true);
    std::lock_guard<std::mutex> g(s_wakeLock);
    void* m = m_multi.load();
    if (m != nullptr) curl_multi_wakeup(static_cast<CURLM*>(m));
}

void CHostHttpTransfer::Join() {
    if (m_thread.joinable()) m_thread.join();
}

uint8_t* CHostHttpTransfer::TakeBody(int64_t* size, int64_t* capacity) {
    uint8_t* b = m_body;
    *size = m_bodySize;
    *capacity = m_bodyCapacity;
    m_body = nullptr;
    m_bodySize = m_bodyCapacity = 0;
    return b;
}

bool CHostHttpTransfer::Reserve(int64_t needed) {
    if (needed <= m_bodyCapacity) return true;
    int64_t grown = std::max<int64_t>(m_bodyCapacity + m_bodyCapacity / 2, 128 * 1024);
    grown = std::min(std::max(grown, needed), kHostHttpMaxBody);
    void* p = std::realloc(m_body, static_cast<size_t>(grown));
    if (p == nullptr) return false;
    m_body = static_cast<uint8_t*>(p);
    m_bodyCapacity = grown;
    return true;
}

size_t CHostHttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CHostHttpTransfer*>(self);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response of the chain (an interim one, or the next of a redirect): only the last
        // one's headers are kept.
        t->m_headers.clear();
        t->m_headersDone = false;
        t->m_phase.store(HOST_HTTP_SENT, std::memory_order_release);
    }
    t->m_headers.append(data, n);
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        // The block ended: the final response unless it is an interim one or a redirect that
        // will be followed.
        const std::string lower = [&] {
            std::string s = t->m_headers;
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
            return s;
        }();
        const size_t sp = t->m_headers.find(' ');
        if (sp != std::string::npos) code = std::strtol(t->m_headers.c_str() + sp + 1, nullptr, 10);
        const bool interim = code >= 100 && code < 200;
        const bool followed = code >= 300 && code < 400 && lower.find("\nlocation:") != std::string::npos;
        if (!interim && !followed) {
            t->m_headersDone = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(static_cast<CURL*>(t->m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length >= 0) {
                t->m_contentLength.store(length, std::memory_order_relaxed);
                // The announced size reserves the body in advance, within a bound: a peer's word
                // alone never makes a large block.
                if (!t->Reserve(std::min<int64_t>(length + 1, kHostHttpMaxPresize))) return 0;
            }
            t->m_phase.store(HOST_HTTP_READING, std::memory_order_release);
        }
    }
    return n;
}

size_t CHostHttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CHostHttpTransfer*>(self);
    const size_t n = size * count;
    if (static_cast<int64_t>(n) > kHostHttpMaxBody - t->m_bodySize) {
        t->m_tooLarge = true;
        return 0;
    }
    if (!t->Reserve(t->m_bodySize + static_cast<int64_t>(n))) {
        t->m_tooLarge = true;
        return 0;
    }
    if (n > 0) std::memcpy(t->m_body + t->m_bodySize, data, n);
    t->m_bodySize += static_cast<int64_t>(n);
    t->m_bytesRead.store(t->m_bodySize, std::memory_order_relaxed);
    return n;
}

int CHostHttpTransfer::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t) {
    auto* t = static_cast<CHostHttpTransfer*>(self);
    return t->m_abort.load(std::memory_order_relaxed) ? 1 : 0;
}

void CHostHttpTransfer::Run() {
    std::string url;
    std::string why;
    if (!Host_Http_CheckAddress(m_request.url, &url, &why)) {
        m_failure = HostHttpFailure::Address;
        m_errorText = why;
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (e == nullptr || m == nullptr) {
        m_failure = HostHttpFailure::Send;
        m_errorText = "the transfer could not be set up";
        if (e != nullptr) curl_easy_cleanup(e);
        if (m != nullptr) curl_multi_cleanup(m);
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    m_easy = e;
    char errorBuffer[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Korvane HTTP");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, s_settings.connectTimeout);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, s_settings.stallTimeout);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s_settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, s_settings.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, s_settings.noProxy.c_str());
    if (s_share != nullptr) curl_easy_setopt(e, CURLOPT_SHARE, s_share);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    // The headers as given, one list entry each; libcurl adds no content type or expectation of
    // its own.
    curl_slist* headers = nullptr;
    bool typeGiven = false;
    for (const std::string& h : m_request.headers) {
        if (StartsWithNoCase(h, "Content-Type:")) typeGiven = true;
        headers = curl_slist_append(headers, h.c_str());
    }
    if (!typeGiven) headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    const std::string& method = m_request.method;
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_request.hasBody) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                         m_request.body.empty() ? "" : reinterpret_cast<const char*>(m_request.body.data()));
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_multi_add_handle(m, e);
    {
        std::lock_guard<std::mutex> g(s_wakeLock);
        m_multi.store(m);
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (m_abort.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> g(s_wakeLock);
        m_multi.store(nullptr);
    }
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    m_status = static_cast<int32_t>(code);
    curl_off_t length = -1;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        m_contentLength.store(length, std::memory_order_relaxed);
    if (result != CURLE_OK) {
        m_failure = m_headersDone ? HostHttpFailure::Read : HostHttpFailure::Send;
        if (m_tooLarge)
            m_errorText = "the response body is larger than 2147483647 bytes";
        else if (m_abort.load())
            m_errorText = "the transfer was stopped";
        else
            m_errorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
    }
    curl_multi_remove_handle(m, e);
    curl_multi_cleanup(m);
    curl_easy_cleanup(e);
    curl_slist_free_all(headers);
    m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
}
