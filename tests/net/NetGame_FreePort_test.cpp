// The ports the network tests give their games: test processes run side by side (ctest -j) each
// get ports of their own, never one the system may hand to an outgoing connection meanwhile,
// and a port stays theirs while they live.
#include "NetGame.h"

#include <sys/wait.h>

#include <set>

namespace {

// The system's range of ports for connections that name none.
std::pair<int, int> EphemeralRange() {
    int low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768, high = 60999;
        std::fclose(f);
    }
    return {low, high};
}

}  // namespace

TEST(NetTestPorts, ProcessesSideBySideNeverShareAPortAndNoneIsTheSystems) {
    constexpr int kChildren = 4, kEach = 12;
    const std::pair<int, int> range = EphemeralRange();
    const int low = range.first, high = range.second;
    std::set<int> seen;
    auto take = [&](int port) {
        EXPECT_GT(port, 0);
        EXPECT_TRUE(port < low || port > high) << port << " lies in the system's range " << low << "-" << high;
        EXPECT_TRUE(seen.insert(port).second) << "port " << port << " given twice";
    };
    for (int i = 0; i < kEach; ++i) take(net_test::FreePort());
    // Children that all start their search at the same place, each holding its ports until the
    // parent has read every child's.
    int results[2], release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(results[0]);
            ::close(release[1]);
            int ports[kEach];
            for (int& p : ports) p = net_test::FreePort();
            const bool sent = ::write(results[1], ports, sizeof ports) == static_cast<ssize_t>(sizeof ports);
            char byte;
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(sent ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(results[1]);
    ::close(release[0]);
    for (int c = 0; c < kChildren; ++c) {
        int ports[kEach];
        size_t got = 0;
        while (got < sizeof ports) {
            const ssize_t n = ::read(results[0], reinterpret_cast<char*>(ports) + got, sizeof ports - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ASSERT_EQ(got, sizeof ports);
        for (int p : ports) take(p);
    }
    ::close(release[1]);
    ::close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
