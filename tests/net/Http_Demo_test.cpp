// The HTTP example game (examples/http) shows the text a local server gives it.
#include <gtest/gtest.h>

#include "HttpTestServer.h"

TEST(Http_Demo, TheExampleShowsTheServersText) {
    http_test::HttpTestServer server;
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/http/game.txt")));
    const runner_test::GameRun r = folder.Play({{}, {"KORVANE_DEMO_URL=" + server.Url("/text")}, {}, false});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("http: hello\n"), std::string::npos) << r.out;
    EXPECT_EQ(server.Arrivals(), "arrive /text\n");
}
