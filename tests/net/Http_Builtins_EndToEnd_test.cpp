// The HTTP built-ins through the real runner against the test server: the maps of the HTTP
// event (text, file and buffer completions), the bodies and headers sent, and what reaches a
// script buffer or the save area.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "HttpTestServer.h"

using namespace e2e;
using http_test::Async;
using http_test::Header;
using http_test::HttpGame;
using http_test::HttpGameSpec;
using http_test::HttpTestServer;
using http_test::Joined;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

// The printed lines, sorted: events finished in one step come newest first.
std::vector<std::string> SortedLines(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(Http_Builtins_EndToEnd, GetGivesTheSixKeysAndRefusesOtherSchemes) {
    HttpTestServer server;
    // Two requests in a row take consecutive ids; other schemes and upper-case ones give -1
    // and make no request.
    const std::string start = Show(Call("http_get", {Text(server.Url("/text"))})) +
                              Show(Call("http_get", {Text(server.Url("/zero"))})) +
                              Show(Call("http_get", {Text(server.Url("/missing"))})) +
                              Show(Call("http_get", {Text("ftp://x")})) + Show(Call("http_get", {Text("HTTP://x")}));
    HttpGameSpec g;
    g.start = start;
    g.events = 3;
    g.line = Joined({Text("event"), Async("id"), Async("status"), Async("http_status"), Async("result"),
                     Header("X-Twice"), Call("ds_map_size", {Var("self.$async_load")})});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"0", "1", "2", "-1", "-1"}));
    std::vector<std::string> events(lines.begin() + 5, lines.end());
    std::sort(events.begin(), events.end());
    // The text stops at a zero byte; a repeated header keeps its first value; a 404 gives its
    // body; a map without the header gives undefined.
    EXPECT_EQ(events, (std::vector<std::string>{"event 0 0 200 hello first 6", "event 1 0 200 abc undefined 6",
                                                "event 2 0 404 not here undefined 6"}))
        << r.out;
}

TEST(Http_Builtins_EndToEnd, PostAndRequestSendTheirBodiesAndHeaders) {
    HttpTestServer server;
    const std::string echo = server.Url("/echo");
    std::string start =
        // A form post.
        Do("http_post_string", {Text(echo), Text("a=1")}) +
        // PUT with a header map and a string body; a header holding a line break is left out.
        Set("global.$m", Call("ds_map_create")) + Do("ds_map_add", {Var("global.$m"), Text("X-Custom"), Text("yes")}) +
        Do("ds_map_add", {Var("global.$m"), Text("X-Bad"), Text("v\\r\\nX-Injected: 1")}) +
        Do("ds_map_add", {Var("global.$m"), Text("X-Number"), Real(5)}) +
        Do("http_request", {Text(echo + "?put"), Text("PUT"), Var("global.$m"), Text("a=1")}) +
        // A buffer of 20 bytes at position 20 and "Content-Length" 10: the first 10 go.
        Set("global.$b", Call("buffer_create", {Real(20), Real(0), Real(1)})) +
        Do("buffer_write", {Var("global.$b"), Real(11), Text("0123456789abcdefghi")}) +
        Set("global.$c", Call("ds_map_create")) +
        Do("ds_map_add", {Var("global.$c"), Text("Content-Length"), Text("10")}) +
        Do("http_request", {Text(echo + "?ten"), Text("POST"), Var("global.$c"), Var("global.$b")}) +
        // A "Content-Length" past the buffer sends only the buffer.
        Do("ds_map_replace", {Var("global.$c"), Text("Content-Length"), Text("1000")}) +
        Do("http_request", {Text(echo + "?past"), Text("POST"), Var("global.$c"), Var("global.$b")}) +
        // Without "Content-Length": up to the first zero byte, and never past the buffer.
        Set("global.$a", Call("buffer_create", {Real(8), Real(0), Real(1)})) +
        Do("buffer_fill", {Var("global.$a"), Real(0), Real(1), Real(120), Real(8)}) +
        Do("buffer_seek", {Var("global.$a"), Real(0), Real(8)}) +
        Do("http_request", {Text(echo + "?fill"), Text("POST"), Real(-1), Var("global.$a")}) +
        // A body naming no buffer: no body.
        Do("http_request", {Text(echo + "?none"), Text("POST"), Var("global.$m"), Real(999)});
    HttpGameSpec g;
    g.start = start;
    g.events = 6;
    g.line = Joined({Async("url"), Async("result"), Header("X-Names")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = SortedLines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    auto lineOf = [&](const std::string& url) {
        for (const std::string& l : lines)
            if (l.rfind(url + " ", 0) == 0) return l.substr(url.size() + 1);
        return std::string("missing");
    };
    const std::string put = lineOf(echo + "?put");
    EXPECT_EQ(put.substr(0, 10), "PUT||3|a=1");
    EXPECT_NE(put.find("X-Custom: yes"), std::string::npos) << put;
    EXPECT_EQ(put.find("Injected"), std::string::npos) << put;
    EXPECT_EQ(put.find("X-Number"), std::string::npos) << put;
    EXPECT_EQ(lineOf(echo).substr(0, 44), "POST|application/x-www-form-urlencoded|3|a=1");
    EXPECT_EQ(lineOf(echo + "?ten").substr(0, 19), "POST||10|0123456789");
    EXPECT_EQ(lineOf(echo + "?past").substr(0, 28), "POST||20|0123456789abcdefghi");
    EXPECT_EQ(lineOf(echo + "?fill").substr(0, 17), "POST||8|xxxxxxxx ");
    EXPECT_EQ(lineOf(echo + "?none").substr(0, 8), "POST||0|");
    EXPECT_NE(folder.RunnerLog().find("http_request: header \"X-Bad\" holds a line break and is not sent"),
              std::string::npos)
        << folder.RunnerLog();
}

TEST(Http_Builtins_EndToEnd, AMethodThatWouldWriteIntoTheRequestLineIsRefused) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_request", {Text(server.Url("/echo?method")), Text("GET / HTTP/1.1\\r\\nX-Injected: 1\\r\\n"),
                                  Real(-1), Text("")});
    g.line = Joined({Async("status"), Async("http_status"), Async("response_headers")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "-1 0 -1\n");
    EXPECT_NE(folder.RunnerLog().find("HttpError:HttpOpenRequest: the method is not an HTTP token"), std::string::npos)
        << folder.RunnerLog();
    EXPECT_EQ(server.Arrivals(), "");
}

TEST(Http_Builtins_EndToEnd, ABufferAtPositionZeroTakesTheResponseAndStaysInUse) {
    HttpTestServer server;
    const std::string start =
        Set("global.$b", Call("buffer_create", {Real(1), Real(1), Real(1)})) + Set("global.$m", Call("ds_map_create")) +
        Do("http_request", {Text(server.Url("/binary")), Text("GET"), Var("global.$m"), Var("global.$b")}) +
        // In use until the response is in.
        Do("buffer_delete", {Var("global.$b")});
    HttpGameSpec g;
    g.start = start;
    g.line =
        Joined({Async("status"), Async("result"), Async("contentLength"), Async("sizeDownloaded"),
                Call("buffer_get_size", {Var("global.$b")}),
                Call("buffer_peek", {Var("global.$b"), Real(1023), Real(1)}), Call("buffer_tell", {Var("global.$b")})});
    GameFolder folder(HttpGame(g));
    // (The refused delete is a run-time error: the exit code says so.)
    GameRun r = folder.Play({});
    EXPECT_NE(r.out.find("0 1024 1024 1024 1024 255 1024\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cannot delete buffer, it's in use"), std::string::npos) << r.out;
}

TEST(Http_Builtins_EndToEnd, GetFileWritesIntoTheSaveAreaAndFailuresWriteNothing) {
    HttpTestServer server;
    const std::string closed = "http://127.0.0.1:" + std::to_string(http_test::ClosedPort()) + "/x";
    const std::string start = Do("http_get_file", {Text(server.Url("/text")), Text("dl/a.txt")}) +
                              Do("http_get_file", {Text(server.Url("/empty")), Text("dl/empty.txt")}) +
                              Do("http_get_file", {Text(closed), Text("dl/closed.txt")}) +
                              Do("http_get_file", {Text(server.Url("/short")), Text("dl/short.txt")});
    HttpGameSpec g;
    g.start = start;
    g.events = 4;
    g.line = Joined({Call("filename_name", {Call("ds_map_find_value", {Var("self.$async_load"), Text("result")})}),
                     Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SortedLines(r.out),
              (std::vector<std::string>{"a.txt 0 200", "closed.txt -1 0", "empty.txt 0 200", "short.txt -1 200"}))
        << r.out;
    const std::string area = folder.Data() + "/korvane/HttpGame/dl/";
    EXPECT_EQ(runner_test::ReadText(area + "a.txt"), "hello");
    EXPECT_TRUE(std::filesystem::exists(area + "empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(area + "empty.txt"), 0u);
    EXPECT_FALSE(std::filesystem::exists(area + "closed.txt"));
    EXPECT_FALSE(std::filesystem::exists(area + "short.txt"));
    EXPECT_NE(folder.RunnerLog().find("HttpError:HttpSendRequest: "), std::string::npos) << folder.RunnerLog();
    EXPECT_NE(folder.RunnerLog().find("HttpError:InternetReadFile: "), std::string::npos) << folder.RunnerLog();
}

// A download replaces a file already in the save area only when it arrived whole: one cut short
// leaves the old file as it was, and neither leaves a temporary file behind.
TEST(Http_Builtins_EndToEnd, GetFileReplacesAFileOnlyWithAWholeBody) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_get_file", {Text(server.Url("/chunked?size=200000&piece=9000")), Text("dl/big.bin")}) +
              Do("http_get_file", {Text(server.Url("/short")), Text("dl/kept.txt")});
    g.events = 2;
    g.line = Joined({Call("filename_name", {Call("ds_map_find_value", {Var("self.$async_load"), Text("result")})}),
                     Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    const std::string area = folder.Data() + "/korvane/HttpGame/dl/";
    std::filesystem::create_directories(area);
    runner_test::WriteText(area + "big.bin", "old");
    runner_test::WriteText(area + "kept.txt", "old");
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SortedLines(r.out), (std::vector<std::string>{"big.bin 0 200", "kept.txt -1 200"})) << r.out;
    EXPECT_EQ(std::filesystem::file_size(area + "big.bin"), 200000u);
    EXPECT_EQ(runner_test::ReadText(area + "kept.txt"), "old");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(area)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "kept.txt"}));
}

// A download stops where the save budget would refuse it: a body past the budget left fails as
// it arrives instead of being written whole first; one within it is written.
TEST(Http_Builtins_EndToEnd, GetFileStopsAtTheSaveBudget) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_get_file", {Text(server.Url("/chunked?size=3000000&piece=65536")), Text("dl/big.bin")}) +
              Do("http_get_file", {Text(server.Url("/chunked?size=200000&piece=9000")), Text("dl/small.bin")});
    g.events = 2;
    g.line = Joined({Call("filename_name", {Call("ds_map_find_value", {Var("self.$async_load"), Text("result")})}),
                     Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    runner_test::RunSpec spec;
    spec.args = {"-savebudget", "1"};
    GameRun r = folder.Play(spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SortedLines(r.out), (std::vector<std::string>{"big.bin -1 200", "small.bin 0 200"})) << r.out;
    EXPECT_NE(folder.RunnerLog().find("HttpError:InternetReadFile: the response body is larger than "),
              std::string::npos)
        << folder.RunnerLog();
    const std::string area = folder.Data() + "/korvane/HttpGame/dl/";
    EXPECT_EQ(std::filesystem::file_size(area + "small.bin"), 200000u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(area)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"small.bin"});
}

// A download into the save area's own folder before anything made the area.
TEST(Http_Builtins_EndToEnd, GetFileMakesTheSaveArea) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_get_file", {Text(server.Url("/text")), Text("first.txt")});
    g.events = 1;
    g.line = Joined({Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"0 200"})) << r.out;
    EXPECT_EQ(runner_test::ReadText(folder.Data() + "/korvane/HttpGame/first.txt"), "hello");
}
