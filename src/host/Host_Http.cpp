#include "host/Host_Http.h"

#include "host/Host_Files.h"
#include "host/Host_Library.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// libcurl is not linked: only the games that make requests pay for binding it and the libraries it
// pulls in, some 10 ms of a core. Host_Http_Init has it bound and set up on a thread of its own,
// so that the first request does not wait for that on the main thread. (While it is bound, the
// system's loader is locked: a thread made or a library looked up elsewhere waits meanwhile.)
struct CurlLibrary {
    bool loaded = false;
    std::string error;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_setopt) multiSetopt = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_share_init) shareInit = nullptr;
    decltype(&::curl_share_setopt) shareSetopt = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_strerror) urlStrerror = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry, std::string* error) {
    entry = reinterpret_cast<F>(Host_LibrarySymbol(library, name, error));
    return entry != nullptr;
}

CurlLibrary LoadCurlLibrary() {
    CurlLibrary c;
    void* library = Host_LibraryOpen(KORVANE_LIBCURL_SONAME, &c.error);
    c.loaded =
        library != nullptr && Bind(library, "curl_easy_cleanup", c.easyCleanup, &c.error) &&
        Bind(library, "curl_easy_getinfo", c.easyGetinfo, &c.error) &&
        Bind(library, "curl_easy_init", c.easyInit, &c.error) &&
        Bind(library, "curl_easy_setopt", c.easySetopt, &c.error) &&
        Bind(library, "curl_easy_strerror", c.easyStrerror, &c.error) && Bind(library, "curl_free", c.free, &c.error) &&
        Bind(library, "curl_global_init", c.globalInit, &c.error) &&
        Bind(library, "curl_multi_add_handle", c.multiAddHandle, &c.error) &&
        Bind(library, "curl_multi_cleanup", c.multiCleanup, &c.error) &&
        Bind(library, "curl_multi_info_read", c.multiInfoRead, &c.error) &&
        Bind(library, "curl_multi_init", c.multiInit, &c.error) &&
        Bind(library, "curl_multi_perform", c.multiPerform, &c.error) &&
        Bind(library, "curl_multi_poll", c.multiPoll, &c.error) &&
        Bind(library, "curl_multi_remove_handle", c.multiRemoveHandle, &c.error) &&
        Bind(library, "curl_multi_setopt", c.multiSetopt, &c.error) &&
        Bind(library, "curl_multi_wakeup", c.multiWakeup, &c.error) &&
        Bind(library, "curl_share_init", c.shareInit, &c.error) &&
        Bind(library, "curl_share_setopt", c.shareSetopt, &c.error) &&
        Bind(library, "curl_slist_append", c.slistAppend, &c.error) &&
        Bind(library, "curl_slist_free_all", c.slistFreeAll, &c.error) && Bind(library, "curl_url", c.url, &c.error) &&
        Bind(library, "curl_url_cleanup", c.urlCleanup, &c.error) &&
        Bind(library, "curl_url_get", c.urlGet, &c.error) && Bind(library, "curl_url_set", c.urlSet, &c.error) &&
        Bind(library, "curl_url_strerror", c.urlStrerror, &c.error);
    return c;
}

struct HttpSettings {
    std::string caFile;
    long connectTimeout = 60;
    long stallTimeout = 30;
    std::string noProxy;
};
HttpSettings s_settings;
bool s_initialised = false;
// The thread setting the library up, until Host_Http_EndSetUp has waited for it.
std::thread* s_setUpThread = nullptr;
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

// The library bound, its global set-up done and the shared connections made: once, by whichever
// thread comes first; the others wait for it. (Never destroyed: a transfer thread may still use
// it while the process ends.)
std::once_flag s_curlOnce;
const CurlLibrary* s_curl = nullptr;

void SetUpCurl() {
    auto* c = new CurlLibrary(LoadCurlLibrary());
    if (c->loaded) {
        c->globalInit(CURL_GLOBAL_DEFAULT);
        s_share = c->shareInit();
        if (s_share != nullptr) {
            c->shareSetopt(s_share, CURLSHOPT_LOCKFUNC, LockShare);
            c->shareSetopt(s_share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
            c->shareSetopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            c->shareSetopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            c->shareSetopt(s_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }
    s_curl = c;
}

// The library's entry points, once it is set up.
const CurlLibrary& Curl() {
    std::call_once(s_curlOnce, SetUpCurl);
    return *s_curl;
}

// Guards the multi handle a waiting transfer may be woken through.
std::mutex s_wakeLock;

// Multi handles that ended transfers left, for the next ones: making one costs allocations and
// a socket pair (its wake-up), closing one as much again.
// (The list is never destroyed, so the handles stay reachable to the end, as the shared
// connections do.)
std::mutex s_idleMultiLock;
std::vector<CURLM*>& IdleMulti() {
    static auto* idle = new std::vector<CURLM*>;
    return *idle;
}
constexpr size_t kIdleMultiMax = 16;
// How much of a body file is written before the disk is asked to take it.
constexpr int64_t kWriteBackPiece = 1 << 20;
// The bytes of a body gathered before they are written into its file. The network hands a body
// over in pieces of some 16 KiB, and each write into a file costs the file system a fixed amount
// (about as much as copying 16 KiB again): gathered, a download into a file costs about half the
// processor time. Each transfer thread keeps its block for the next download.
constexpr size_t kFileWritePiece = 256 * 1024;
thread_local std::unique_ptr<uint8_t[]> t_fileWriteBlock;
// Bodies from this size on are mapped on their own (see Host_Http_FreeBody); the system rounds
// their sizes up to whole pages. Below it they come from the C heap, which would keep the memory
// of a large body that grew by copies in the transfer thread's arena after it was freed.
constexpr int64_t kMappedBody = 1 << 20;

// The block of a body grown from capacity to grown bytes (the old block is gone when it
// answers non-null, kept when null).
uint8_t* GrowBody(uint8_t* block, int64_t capacity, int64_t grown) {
    if (grown < kMappedBody) return static_cast<uint8_t*>(std::realloc(block, static_cast<size_t>(grown)));
    if (capacity >= kMappedBody) {
        void* p = ::mremap(block, static_cast<size_t>(capacity), static_cast<size_t>(grown), MREMAP_MAYMOVE);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(grown), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (capacity > 0) std::memcpy(p, block, static_cast<size_t>(capacity));
    std::free(block);
    return static_cast<uint8_t*>(p);
}

// The idle connections kept for reuse. libcurl keeps four for each transfer of a multi handle,
// and each of ours runs one: without this, of eight transfers to one server at once only four
// would find their connection again.
constexpr long kKeptConnections = 32;

CURLM* TakeMulti() {
    {
        std::lock_guard<std::mutex> g(s_idleMultiLock);
        if (!IdleMulti().empty()) {
            CURLM* m = IdleMulti().back();
            IdleMulti().pop_back();
            return m;
        }
    }
    CURLM* m = Curl().multiInit();
    if (m != nullptr) Curl().multiSetopt(m, CURLMOPT_MAXCONNECTS, kKeptConnections);
    return m;
}

void GiveBackMulti(CURLM* m) {
    {
        std::lock_guard<std::mutex> g(s_idleMultiLock);
        if (IdleMulti().size() < kIdleMultiMax) {
            IdleMulti().push_back(m);
            return;
        }
    }
    Curl().multiCleanup(m);
}

long SecondsFromEnv(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v <= 0 || v > 86400) return fallback;
    return v;
}

// A method is one HTTP token: letters, digits and !#$%&'*+-.^_`|~ (no space or line break
// that would write more into the request line).
bool IsToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && std::strchr("!#$%&'*+-.^_`|~", c) == nullptr) return false;
    return true;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

namespace {
void StartIdleWorker();
}  // namespace

void Host_Http_Init() {
    if (s_initialised) return;
    s_initialised = true;
    const char* ca = std::getenv("KORVANE_HTTP_CA_FILE");
    s_settings.caFile = ca != nullptr ? ca : "";
    s_settings.connectTimeout = SecondsFromEnv("KORVANE_HTTP_CONNECT_TIMEOUT", 60);
    s_settings.stallTimeout = SecondsFromEnv("KORVANE_HTTP_STALL_TIMEOUT", 30);
    // The user's exceptions are kept; loopback is always one of them.
    const char* user = std::getenv("no_proxy");
    if (user == nullptr || *user == '\0') user = std::getenv("NO_PROXY");
    const std::string given = user != nullptr ? user : "";
    s_settings.noProxy = given == "*" ? given : "localhost,127.0.0.0/8,::1" + (given.empty() ? given : "," + given);
    // A first transfer thread, made before the library is bound: a request made meanwhile does not
    // wait for the binding to make one.
    StartIdleWorker();
    // The settings stand before the thread starts; transfers wait for the library it sets up.
    try {
        s_setUpThread = new std::thread([] { Curl(); });
    } catch (const std::system_error&) {
        // No thread for it: the first transfer sets the library up.
    }
}

void Host_Http_EndSetUp() {
    if (s_setUpThread == nullptr) return;
    s_setUpThread->join();
    delete s_setUpThread;
    s_setUpThread = nullptr;
}

namespace {

// One reading of the address by libcurl's parser, written back out.
bool CheckAddressOnce(const std::string& url, std::string* canonical, std::string* error) {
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
    if (!Curl().loaded) {
        *error = "libcurl cannot be used: " + Curl().error;
        return false;
    }
    CURLU* h = Curl().url();
    if (h == nullptr) {
        *error = "out of memory";
        return false;
    }
    bool ok = false;
    CURLUcode rc = Curl().urlSet(h, CURLUPART_URL, url.c_str(), 0);
    if (rc == CURLUE_OK) {
        char* scheme = nullptr;
        char* port = nullptr;
        rc = Curl().urlGet(h, CURLUPART_SCHEME, &scheme, 0);
        if (rc == CURLUE_OK && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0)) {
            // The plain scheme on the secure port is sent secure.
            if (std::strcmp(scheme, "http") == 0 && Curl().urlGet(h, CURLUPART_PORT, &port, 0) == CURLUE_OK &&
                std::strcmp(port, "443") == 0)
                rc = Curl().urlSet(h, CURLUPART_SCHEME, "https", 0);
            char* whole = nullptr;
            if (rc == CURLUE_OK) rc = Curl().urlGet(h, CURLUPART_URL, &whole, 0);
            if (rc == CURLUE_OK) {
                *canonical = whole;
                ok = true;
            }
            Curl().free(whole);
        } else if (rc == CURLUE_OK) {
            *error = "the scheme is neither http nor https";
        }
        Curl().free(scheme);
        Curl().free(port);
    }
    if (!ok && error->empty()) *error = Curl().urlStrerror(rc);
    Curl().urlCleanup(h);
    return ok;
}

// The most readings an address takes to settle.
constexpr int kAddressPasses = 4;

}  // namespace

bool Host_Http_CheckAddress(const std::string& url, std::string* canonical, std::string* error) {
    // One reading can make a different address of what it wrote out: a host of percent-encoded
    // digits ("%3443") comes out as the number 443, which the next reading takes for the IPv4
    // address 0.0.1.187. The address asked for is the one a further reading leaves as it is, so
    // that checking a checked address gives the same address.
    std::string current = url;
    for (int pass = 0; pass < kAddressPasses; ++pass) {
        std::string next;
        if (!CheckAddressOnce(current, &next, error)) return false;
        if (next == current) {
            *canonical = std::move(next);
            return true;
        }
        current = std::move(next);
    }
    *error = "the address does not settle into one form";
    return false;
}

CHostHttpTransfer::CHostHttpTransfer(HostHttpRequest request, int64_t maxBody)
    : m_request(std::move(request)), m_maxBody(std::clamp<int64_t>(maxBody, 0, kHostHttpMaxBody)) {}

CHostHttpTransfer::~CHostHttpTransfer() {
    Abort();
    Join();
    DropBody();
    // A finished body file nobody took.
    if (!m_fileTemp.empty()) Host_File_Delete(m_fileTemp.c_str());
}

// The threads transfers run on. A thread whose transfer ended takes the next waiting one, or
// waits for one, so a game making many requests does not start and end a thread for each, and a
// free thread never waits for the main thread's next step to start the next transfer.
struct HttpWorkers {
    std::mutex lock;
    std::condition_variable work;  // a transfer was handed over
    std::condition_variable done;  // a thread is done with its transfer
    std::deque<CHostHttpTransfer*> queue;
    size_t idle = 0;
    size_t threads = 0;

    void Loop() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            ++idle;
            work.wait(g, [this] { return !queue.empty(); });
            --idle;
            CHostHttpTransfer* t = queue.front();
            queue.pop_front();
            t->m_waiting.store(false, std::memory_order_release);
            g.unlock();
            t->Run();
            g.lock();
            // After this the thread never touches the transfer again.
            t->m_done = true;
            done.notify_all();
        }
    }
};

namespace {

// Never destroyed: its threads may still wait on it while the process ends.
HttpWorkers& Workers() {
    static HttpWorkers* workers = new HttpWorkers;
    return *workers;
}

void StartIdleWorker() {
    HttpWorkers& w = Workers();
    std::lock_guard<std::mutex> g(w.lock);
    if (w.threads > 0) return;
    try {
        std::thread(&HttpWorkers::Loop, &w).detach();
        ++w.threads;
    } catch (const std::system_error&) {
        // The first transfer makes it.
    }
}

}  // namespace

bool CHostHttpTransfer::Start(std::string* error) {
    HttpWorkers& w = Workers();
    std::lock_guard<std::mutex> g(w.lock);
    if (w.idle <= w.queue.size() && w.threads < kHostHttpMaxThreads) {
        try {
            std::thread(&HttpWorkers::Loop, &w).detach();
        } catch (const std::system_error& e) {
            *error = e.what();
            return false;
        }
        ++w.threads;
    }
    m_started = true;
    m_waiting.store(true, std::memory_order_release);
    w.queue.push_back(this);
    w.work.notify_one();
    return true;
}

void CHostHttpTransfer::Abort() {
    m_abort.store(true);
    std::lock_guard<std::mutex> g(s_wakeLock);
    void* m = m_multi.load();
    if (m != nullptr) Curl().multiWakeup(static_cast<CURLM*>(m));
}

void CHostHttpTransfer::Join() {
    if (!m_started) return;
    HttpWorkers& w = Workers();
    std::unique_lock<std::mutex> g(w.lock);
    w.done.wait(g, [this] { return m_done; });
}

uint8_t* CHostHttpTransfer::TakeBody(int64_t* size, int64_t* capacity, int64_t* charged) {
    uint8_t* b = m_body;
    // A body written into a file is not here.
    const bool held = m_request.bodyFile.empty();
    *size = held ? m_bodySize : 0;
    *capacity = held ? m_bodyCapacity : 0;
    m_body = nullptr;
    if (held) m_bodySize = m_bodyCapacity = 0;
    const int64_t owed = std::exchange(m_bodyCharged, 0);
    if (charged != nullptr) {
        *charged = owed;
    } else if (owed > 0 && m_request.giveMemory != nullptr) {
        m_request.giveMemory(owed);
    }
    return b;
}

std::string CHostHttpTransfer::TakeBodyFile(int64_t* size) {
    *size = m_fileTemp.empty() ? 0 : m_bodySize;
    return std::exchange(m_fileTemp, std::string());
}

bool CHostHttpTransfer::OpenBodyFile() {
    if (t_fileWriteBlock == nullptr) {
        t_fileWriteBlock.reset(new (std::nothrow) uint8_t[kFileWritePiece]);
        if (t_fileWriteBlock == nullptr) return false;
    }
    m_fileFd = Host_File_OpenTemp(m_request.bodyFile.c_str(), &m_fileTemp);
    m_filePending = t_fileWriteBlock.get();
    m_filePendingSize = 0;
    return m_fileFd >= 0;
}

bool CHostHttpTransfer::WriteOutBodyFile(const void* data, size_t size) {
    if (!Host_File_WriteTemp(m_fileFd, data, size)) return false;
    m_fileWritten += static_cast<int64_t>(size);
    // The disk takes the body while the rest arrives: the flush at the end then waits only for
    // the last piece instead of the whole file.
    if (m_fileWritten - m_fileWrittenBack >= kWriteBackPiece) {
        Host_File_StartWriteBack(m_fileFd, m_fileWrittenBack, m_fileWritten - m_fileWrittenBack);
        m_fileWrittenBack = m_fileWritten;
    }
    return true;
}

bool CHostHttpTransfer::WriteBodyFile(const char* data, size_t size) {
    if (m_filePendingSize + size > kFileWritePiece) {
        const size_t pending = std::exchange(m_filePendingSize, 0);
        if (pending > 0 && !WriteOutBodyFile(m_filePending, pending)) return false;
        // A piece as large as the block goes straight in.
        if (size >= kFileWritePiece) return WriteOutBodyFile(data, size);
    }
    if (size > 0) std::memcpy(m_filePending + m_filePendingSize, data, size);
    m_filePendingSize += size;
    return true;
}

void CHostHttpTransfer::EndBodyFile(bool keep) {
    if (m_fileFd < 0) return;
    const size_t pending = std::exchange(m_filePendingSize, 0);
    if (keep && pending > 0 && !WriteOutBodyFile(m_filePending, pending)) {
        m_errorText = std::string("the file could not be written: ") + std::strerror(errno);
        keep = false;
    }
    const int fd = std::exchange(m_fileFd, -1);
    if (keep) {
        if (Host_File_FinishTemp(fd, m_fileTemp.c_str())) return;
        m_errorText = std::string("the file could not be written: ") + std::strerror(errno);
    } else {
        ::close(fd);
        Host_File_Delete(m_fileTemp.c_str());
    }
    m_fileTemp.clear();
}

bool CHostHttpTransfer::Reserve(int64_t needed) {
    if (needed <= m_bodyCapacity) return true;
    // Small first blocks: most responses are short, and a block past the allocator's mapping
    // threshold costs fresh zeroed pages every time.
    int64_t grown = std::max<int64_t>(m_bodyCapacity + m_bodyCapacity / 2, 16 * 1024);
    if (needed > std::max<int64_t>(m_maxBody, 1)) return false;
    grown = std::min(std::max(grown, needed), std::max<int64_t>(m_maxBody, 1));
    // The growth is charged before the block grows. When growing by half would not fit, the
    // bytes needed alone may still.
    const auto take = m_request.takeMemory;
    if (take != nullptr && !take(grown - m_bodyCapacity)) {
        grown = needed;
        if (!take(grown - m_bodyCapacity)) {
            m_overBudget = true;
            return false;
        }
    }
    uint8_t* p = GrowBody(m_body, m_bodyCapacity, grown);
    if (p == nullptr) {
        if (take != nullptr && m_request.giveMemory != nullptr) m_request.giveMemory(grown - m_bodyCapacity);
        return false;
    }
    if (take != nullptr) m_bodyCharged += grown - m_bodyCapacity;
    m_body = p;
    m_bodyCapacity = grown;
    return true;
}

void Host_Http_FreeBody(uint8_t* body, int64_t capacity) {
    if (body == nullptr) return;
    if (capacity >= kMappedBody)
        ::munmap(body, static_cast<size_t>(capacity));
    else
        std::free(body);
}

void CHostHttpTransfer::DropBody() {
    Host_Http_FreeBody(m_body, m_bodyCapacity);
    m_body = nullptr;
    m_bodySize = m_bodyCapacity = 0;
    if (m_bodyCharged > 0 && m_request.giveMemory != nullptr) m_request.giveMemory(m_bodyCharged);
    m_bodyCharged = 0;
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
            if (Curl().easyGetinfo(static_cast<CURL*>(t->m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length >= 0) {
                t->m_contentLength.store(length, std::memory_order_relaxed);
                // The announced size reserves the body in advance, within a bound: a peer's word
                // alone never makes a large block. A reservation the memory budget or the
                // allocator refuses is only left out: the body fails when it really arrives.
                if (t->m_fileFd < 0 &&
                    !t->Reserve(std::min({length + 1, kHostHttpMaxPresize, std::max<int64_t>(t->m_maxBody, 1)})))
                    t->m_overBudget = false;
            }
            t->m_phase.store(HOST_HTTP_READING, std::memory_order_release);
        }
    }
    return n;
}

size_t CHostHttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CHostHttpTransfer*>(self);
    const size_t n = size * count;
    if (static_cast<int64_t>(n) > t->m_maxBody - t->m_bodySize) {
        t->m_tooLarge = true;
        return 0;
    }
    if (t->m_fileFd >= 0) {
        // Into the file as it arrives: the body is never held whole.
        if (!t->WriteBodyFile(data, n)) {
            t->m_fileFailed = true;
            t->m_errorText = std::string("the file could not be written: ") + std::strerror(errno);
            return 0;
        }
        t->m_bodySize += static_cast<int64_t>(n);
        t->m_bytesRead.store(t->m_bodySize, std::memory_order_relaxed);
        return n;
    }
    if (n == 0) return 0;
    // A byte of room is kept after the body, where a reader may end it as a text.
    const int64_t needed = t->m_bodySize + static_cast<int64_t>(n);
    if (!t->Reserve(std::min(needed + 1, std::max<int64_t>(t->m_maxBody, needed)))) {
        // Past the memory budget, or more than memory can hold.
        if (!t->m_overBudget) t->m_tooLarge = true;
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
    if (m_abort.load()) {
        // Stopped before a thread took it.
        m_failure = HostHttpFailure::Send;
        m_errorText = "the transfer was stopped";
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    if (!Curl().loaded) {
        m_failure = HostHttpFailure::Send;
        m_errorText = "libcurl cannot be used: " + Curl().error;
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    std::string url;
    std::string why;
    if (!Host_Http_CheckAddress(m_request.url, &url, &why)) {
        m_failure = HostHttpFailure::Address;
        m_errorText = why;
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    if (!IsToken(m_request.method)) {
        m_failure = HostHttpFailure::Open;
        m_errorText = "the method is not an HTTP token";
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    CURL* e = Curl().easyInit();
    CURLM* m = TakeMulti();
    if (e == nullptr || m == nullptr) {
        m_failure = HostHttpFailure::Send;
        m_errorText = "the transfer could not be set up";
        if (e != nullptr) Curl().easyCleanup(e);
        if (m != nullptr) GiveBackMulti(m);
        m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
        return;
    }
    // Where no file can be made beside the target, the body is held in memory as any other
    // (its writer then reports what went wrong).
    if (!m_request.bodyFile.empty() && !OpenBodyFile()) m_request.bodyFile.clear();
    m_easy = e;
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Curl().easySetopt(e, CURLOPT_URL, url.c_str());
    Curl().easySetopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl().easySetopt(e, CURLOPT_NOSIGNAL, 1L);
    // A transfer stopped while its address is still being looked up leaves the lookup to end on
    // its own thread instead of waiting for it: a name server that never answers would otherwise
    // hold up the end of the game (or the time-out) until the system resolver gives up. (A
    // library too old for the option ignores it.)
    Curl().easySetopt(e, CURLOPT_QUICK_EXIT, 1L);
    Curl().easySetopt(e, CURLOPT_USERAGENT, "Korvane HTTP");
    Curl().easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easySetopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easySetopt(e, CURLOPT_MAXREDIRS, 10L);
    Curl().easySetopt(e, CURLOPT_CONNECTTIMEOUT, s_settings.connectTimeout);
    Curl().easySetopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easySetopt(e, CURLOPT_LOW_SPEED_TIME, s_settings.stallTimeout);
    // A download into a file reads in large pieces (fewer calls and writes); others keep
    // libcurl's own size, which a short response fills at once.
    if (!m_request.bodyFile.empty()) Curl().easySetopt(e, CURLOPT_BUFFERSIZE, 128L * 1024L);
    Curl().easySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s_settings.caFile.empty()) Curl().easySetopt(e, CURLOPT_CAINFO, s_settings.caFile.c_str());
    Curl().easySetopt(e, CURLOPT_NOPROXY, s_settings.noProxy.c_str());
    if (s_share != nullptr) Curl().easySetopt(e, CURLOPT_SHARE, s_share);
    Curl().easySetopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easySetopt(e, CURLOPT_HEADERDATA, this);
    Curl().easySetopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easySetopt(e, CURLOPT_WRITEDATA, this);
    Curl().easySetopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Curl().easySetopt(e, CURLOPT_XFERINFODATA, this);
    Curl().easySetopt(e, CURLOPT_NOPROGRESS, 0L);

    // The headers as given, one list entry each; libcurl adds no content type or expectation of
    // its own.
    curl_slist* headers = nullptr;
    bool typeGiven = false;
    for (const std::string& h : m_request.headers) {
        if (HasLineBreak(h)) continue;
        if (StartsWithNoCase(h, "Content-Type:")) typeGiven = true;
        headers = Curl().slistAppend(headers, h.c_str());
    }
    if (!typeGiven) headers = Curl().slistAppend(headers, "Content-Type:");
    headers = Curl().slistAppend(headers, "Expect:");
    Curl().easySetopt(e, CURLOPT_HTTPHEADER, headers);

    const std::string& method = m_request.method;
    if (method == "HEAD") {
        Curl().easySetopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_request.hasBody) {
        Curl().easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
        Curl().easySetopt(e, CURLOPT_POSTFIELDS,
                          m_request.body.empty() ? "" : reinterpret_cast<const char*>(m_request.body.data()));
        if (method != "POST") Curl().easySetopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        Curl().easySetopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        Curl().easySetopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    Curl().multiAddHandle(m, e);
    {
        std::lock_guard<std::mutex> g(s_wakeLock);
        m_multi.store(m);
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (Curl().multiPerform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = Curl().multiInfoRead(m, &queued)) {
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
        Curl().multiPoll(m, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> g(s_wakeLock);
        m_multi.store(nullptr);
    }
    long code = 0;
    Curl().easyGetinfo(e, CURLINFO_RESPONSE_CODE, &code);
    m_status = static_cast<int32_t>(code);
    curl_off_t length = -1;
    if (Curl().easyGetinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        m_contentLength.store(length, std::memory_order_relaxed);
    if (result != CURLE_OK) {
        m_failure = m_headersDone ? HostHttpFailure::Read : HostHttpFailure::Send;
        if (m_fileFailed) {
            // The failed write of the body file has kept its own text.
        } else if (m_overBudget) {
            m_errorText = "the response body passes the memory budget after " + std::to_string(m_bodySize) + " bytes";
        } else if (m_tooLarge) {
            m_errorText = "the response body is larger than " + std::to_string(m_maxBody) + " bytes";
        } else if (m_abort.load()) {
            m_errorText = "the transfer was stopped";
        } else {
            m_errorText = errorBuffer[0] != '\0' ? errorBuffer : Curl().easyStrerror(result);
        }
    }
    // A body stopped by its bounds is not kept in part: the memory goes back at once.
    if (m_overBudget || m_tooLarge) DropBody();
    // The body file is kept (flushed to disk) only whole.
    EndBodyFile(result == CURLE_OK);
    if (result == CURLE_OK && !m_request.bodyFile.empty() && m_fileTemp.empty()) m_failure = HostHttpFailure::Read;
    Curl().multiRemoveHandle(m, e);
    Curl().easyCleanup(e);
    GiveBackMulti(m);
    Curl().slistFreeAll(headers);
    m_phase.store(HOST_HTTP_FINISHED, std::memory_order_release);
}
