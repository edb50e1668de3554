// Transfers of the host layer against the test server: the bound on a body, what a peer's
// announced length reserves, and a stop while the server says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    std::free(body);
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
    std::free(body);
}

TEST(Host_Http_Transfer, AStopEndsAWaitingTransferAtOnce) {
    Host_Http_Init();
    http_test::HttpTestServer server;
    CHostHttpTransfer t(Get(server.Url("/silent?for=30")));
    std::string why;
    ASSERT_TRUE(t.Start(&why));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto began = std::chrono::steady_clock::now();
    t.Abort();
    t.Join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 0.5);
    EXPECT_EQ(t.Failure(), HostHttpFailure::Send);
    EXPECT_EQ(t.ErrorText(), "the transfer was stopped");
    EXPECT_EQ(t.Status(), 0);
}
