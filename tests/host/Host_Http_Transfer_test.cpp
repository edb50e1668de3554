// Transfers of the host layer against the test server: the bound on a body, what a peer's
// announced length reserves, a stop while the server says nothing, and bodies written into files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "host/Host_Files.h"
#include "host/Host_Http.h"
#include "net/HttpTestServer.h"

namespace {

// Starts a GET and waits for its end (at most 20 s).
void RunToEnd(CHostHttpTransfer& t) {
    std::string why;
    ASSERT_TRUE(t.Start(&why)) << why;
    for (int i = 0; i < 2000 && !t.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t.Join();
}

HostHttpRequest Get(const std::string& url) {
    HostHttpRequest r;
    r.url = url;
    return r;
}

}  // namespace

TEST(Host_Http_Transfer, ABodyPastItsBoundFailsTheTransfer) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    CHostHttpTransfer over(Get(server.Url("/chunked?size=5000&piece=1000")), 4096);
    RunToEnd(over);
    EXPECT_EQ(over.Failure(), HostHttpFailure::Read);
    EXPECT_NE(over.ErrorText().find("larger than 4096 bytes"), std::string::npos) << over.ErrorText();
    EXPECT_EQ(over.Status(), 200);

    CHostHttpTransfer within(Get(server.Url("/chunked?size=5000&piece=1000")), 5000);
    RunToEnd(within);
    EXPECT_EQ(within.Failure(), HostHttpFailure::None) << within.ErrorText();
    int64_t size = 0;
    int64_t capacity = 0;
    uint8_t* body = within.TakeBody(&size, &capacity);
    EXPECT_EQ(size, 5000);
    Host_Http_FreeBody(body, capacity);
}

TEST(Host_Http_Transfer, AnAnnouncedLengthReservesAtMost64MiB) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    // 5 GiB announced, 4,000 bytes sent, then the connection closes.
    CHostHttpTransfer t(Get(server.Url("/huge")));
    RunToEnd(t);
    EXPECT_EQ(t.ContentLength(), int64_t(5) << 30);
    EXPECT_EQ(t.Failure(), HostHttpFailure::Read);
    int64_t size = 0;
    int64_t capacity = 0;
    uint8_t* body = t.TakeBody(&size, &capacity);
    EXPECT_EQ(size, 4000);
    EXPECT_LE(capacity, kHostHttpMaxPresize);
    Host_Http_FreeBody(body, capacity);
}

TEST(Host_Http_Transfer, AStopEndsAWaitingTransferAtOnce) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    CHostHttpTransfer t(Get(server.Url("/silent?for=30")));
    std::string why;
    ASSERT_TRUE(t.Start(&why));
    // The request has reached the server, which now says nothing for 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Arrivals().find("arrive /silent") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(server.Arrivals().find("arrive /silent"), std::string::npos) << "the request never arrived";
    const auto began = std::chrono::steady_clock::now();
    t.Abort();
    t.Join();
    // Far sooner than the server's silence ends, however loaded the machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 10.0);
    EXPECT_EQ(t.Failure(), HostHttpFailure::Send);
    EXPECT_EQ(t.ErrorText(), "the transfer was stopped");
    EXPECT_EQ(t.Status(), 0);
}

namespace {

// The names in a folder.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test server's body of n bytes: the letters a to z over and over.
std::string Letters(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace

// A body file holds the body whole, never in memory, or is gone: a failure part way, a body past
// the bound and a finished file nobody takes leave nothing beside the target.
TEST(Host_Http_Transfer, ABodyFileHoldsTheWholeBodyOrNothing) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    runner_test::TempDir dir;
    auto toFile = [&](const std::string& path) {
        HostHttpRequest r = Get(server.Url(path));
        r.bodyFile = dir / "target.bin";
        return r;
    };

    // Pieces of odd sizes, gathered into large writes: every byte lands in its place.
    CHostHttpTransfer whole(toFile("/chunked?size=1000000&piece=7001"));
    RunToEnd(whole);
    EXPECT_EQ(whole.Failure(), HostHttpFailure::None) << whole.ErrorText();
    EXPECT_EQ(whole.BytesRead(), 1000000);
    int64_t size = -1;
    int64_t capacity = -1;
    EXPECT_EQ(whole.TakeBody(&size, &capacity), nullptr);
    EXPECT_EQ(size, 0);
    const std::string file = whole.TakeBodyFile(&size);
    EXPECT_EQ(size, 1000000);
    ASSERT_EQ(std::filesystem::path(file).parent_path().string(), dir.Path());
    EXPECT_EQ(std::filesystem::path(file).filename().string().rfind(kHost_TempFilePrefix, 0), 0u) << file;
    EXPECT_EQ(ReadFile(file), Letters(1000000));
    EXPECT_EQ(whole.TakeBodyFile(&size), "");
    std::filesystem::remove(file);

    CHostHttpTransfer empty(toFile("/empty"));
    RunToEnd(empty);
    EXPECT_EQ(empty.Failure(), HostHttpFailure::None) << empty.ErrorText();
    const std::string none = empty.TakeBodyFile(&size);
    EXPECT_EQ(size, 0);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(std::filesystem::file_size(none), 0u);
    std::filesystem::remove(none);

    // 5 GiB announced, 4,000 bytes sent: nothing is reserved for the file and nothing stays.
    CHostHttpTransfer cut(toFile("/huge"));
    RunToEnd(cut);
    EXPECT_EQ(cut.Failure(), HostHttpFailure::Read);
    EXPECT_EQ(cut.TakeBodyFile(&size), "");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{});

    HostHttpRequest overRequest = toFile("/chunked?size=5000&piece=1000");
    CHostHttpTransfer over(std::move(overRequest), 4096);
    RunToEnd(over);
    EXPECT_EQ(over.Failure(), HostHttpFailure::Read);
    EXPECT_NE(over.ErrorText().find("larger than 4096 bytes"), std::string::npos) << over.ErrorText();
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{});

    {
        CHostHttpTransfer left(toFile("/text"));
        RunToEnd(left);
        EXPECT_EQ(left.Failure(), HostHttpFailure::None) << left.ErrorText();
        EXPECT_EQ(Entries(dir.Path()).size(), 1u);
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{});

    // Where no file can be made, the body is held in memory as any other.
    HostHttpRequest nowhere = Get(server.Url("/text"));
    nowhere.bodyFile = dir / "missing/target.bin";
    CHostHttpTransfer held(std::move(nowhere));
    RunToEnd(held);
    EXPECT_EQ(held.Failure(), HostHttpFailure::None) << held.ErrorText();
    EXPECT_EQ(held.TakeBodyFile(&size), "");
    uint8_t* body = held.TakeBody(&size, &capacity);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(size)), "hello");
    Host_Http_FreeBody(body, capacity);
}

// A file that cannot take the body fails the transfer and is removed, whether the write that
// fails comes while the body arrives or with its last bytes at the end.
TEST(Host_Http_Transfer, ABodyFileThatCannotBeWrittenFailsTheTransfer) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    runner_test::TempDir dir;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const char* path : {"/chunked?size=600000&piece=7001", "/chunked?size=60000&piece=7001"}) {
        HostHttpRequest r = Get(server.Url(path));
        r.bodyFile = dir / "target.bin";
        CHostHttpTransfer t(std::move(r));
        RunToEnd(t);
        EXPECT_EQ(t.Failure(), HostHttpFailure::Read) << path;
        EXPECT_NE(t.ErrorText().find("the file could not be written"), std::string::npos) << t.ErrorText();
        int64_t size = -1;
        EXPECT_EQ(t.TakeBodyFile(&size), "");
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{});
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

// Transfers one after another to one server reuse its connections, also eight at once: a second
// round of eight comes on the connections of the first.
TEST(Host_Http_Transfer, EightTransfersAtOnceKeepTheirConnections) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    auto round = [&] {
        std::vector<std::unique_ptr<CHostHttpTransfer>> all;
        for (int i = 0; i < 8; ++i) {
            all.push_back(std::make_unique<CHostHttpTransfer>(Get(server.Url("/port"))));
            std::string why;
            EXPECT_TRUE(all.back()->Start(&why)) << why;
        }
        std::vector<std::string> ports;
        for (auto& t : all) {
            t->Join();
            EXPECT_EQ(t->Failure(), HostHttpFailure::None) << t->ErrorText();
            int64_t size = 0;
            int64_t capacity = 0;
            uint8_t* body = t->TakeBody(&size, &capacity);
            ports.emplace_back(reinterpret_cast<const char*>(body), static_cast<size_t>(size));
            Host_Http_FreeBody(body, capacity);
        }
        // A transfer that ends early may already serve another of its round.
        std::sort(ports.begin(), ports.end());
        ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
        return ports;
    };
    const std::vector<std::string> first = round();
    const std::vector<std::string> second = round();
    // Never more connections than ever ran at once.
    std::vector<std::string> both;
    std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
    EXPECT_LE(both.size(), 8u) << ::testing::PrintToString(first) << " then " << ::testing::PrintToString(second);
}

namespace {

// The process's threads by id.
std::vector<std::string> Threads() {
    std::vector<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.push_back(e.path().filename());
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// The threads of ended transfers run the next ones: a second round of transfers starts no thread.
TEST(Host_Http_Transfer, EndedTransfersLeaveTheirThreadsToTheNext) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    auto round = [&](std::vector<std::string>* during) {
        std::vector<std::unique_ptr<CHostHttpTransfer>> all;
        for (int i = 0; i < 4; ++i) {
            all.push_back(std::make_unique<CHostHttpTransfer>(Get(server.Url("/slow?for=0.3"))));
            std::string why;
            EXPECT_TRUE(all.back()->Start(&why)) << why;
        }
        if (during != nullptr) *during = Threads();
        for (auto& t : all) {
            t->Join();
            EXPECT_EQ(t->Failure(), HostHttpFailure::None) << t->ErrorText();
        }
    };
    round(nullptr);
    const std::vector<std::string> after = Threads();
    std::vector<std::string> during;
    round(&during);
    std::vector<std::string> fresh;
    std::set_difference(during.begin(), during.end(), after.begin(), after.end(), std::back_inserter(fresh));
    EXPECT_EQ(fresh, std::vector<std::string>{});
}
