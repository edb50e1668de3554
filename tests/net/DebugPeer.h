// A debugger peer for the tests that run a game in the test process: a plain socket client of
// the debugger's link that pumps the game between its waits, and the words of its requests.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "net/Network_Protocol.h"

namespace debug_peer {

using namespace net_protocol;

// A plain socket client of the debugger; pump runs between its waits (the game's ticks, or
// nothing while the poll thread serves).
class Client {
public:
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Connect(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // n bytes, or fewer when the wait ran out.
    std::vector<uint8_t> Read(size_t n, const std::function<void()>& pump) {
        std::vector<uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.size() < n && std::chrono::steady_clock::now() < end) {
            pump();
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            uint8_t buf[4096];
            const ssize_t got = ::recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    void Send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // One reply's body (after its three header words).
    std::vector<uint8_t> Reply(const std::function<void()>& pump) {
        std::vector<uint8_t> head = Read(12, pump);
        if (head.size() < 12) return {};
        uint32_t total = 0;
        std::memcpy(&total, head.data() + 4, 4);
        return Read(total - 12, pump);
    }

private:
    int m_fd = -1;
};

inline void Put(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& args) {
    std::vector<uint8_t> out;
    Put(out, kDebugMagic);
    Put(out, kDebugHeaderTag);
    Put(out, static_cast<uint32_t>(kDebugHeaderSize + args.size()));
    Put(out, command);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

inline std::vector<uint8_t> Status(uint32_t echo) {
    std::vector<uint8_t> args;
    Put(args, echo);
    Put(args, 0);
    return Request(1, args);
}

inline uint32_t Word(const std::vector<uint8_t>& body, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= body.size()) std::memcpy(&v, body.data() + at, 4);
    return v;
}

// Connects the client, reads the greeting, logs in and reads the acceptance.
inline ::testing::AssertionResult LogIn(Client& client, int port, const std::function<void()>& tick) {
    if (!client.Connect(port)) return ::testing::AssertionFailure() << "no connection";
    if (client.Read(kGreetingSize, tick).size() != size_t(kGreetingSize))
        return ::testing::AssertionFailure() << "no greeting";
    std::vector<uint8_t> login;
    for (uint32_t w : {kLoginWordA, kLoginWordB, uint32_t(kLoginSize), 0u}) Put(login, w);
    client.Send(login);
    if (client.Read(kAcceptSize, tick).size() != size_t(kAcceptSize))
        return ::testing::AssertionFailure() << "not accepted";
    return ::testing::AssertionSuccess();
}

}  // namespace debug_peer
