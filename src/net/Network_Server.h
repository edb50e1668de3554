// A server: a listening TCP socket with its accepted clients, or a bound UDP socket. Polled once
// a step without waiting: it accepts, greets and checks the login of each client, refuses those
// beyond its limit, reads the clients' packets and hands them to the game as networking events.
// A raw server skips the greeting and the login.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class qvSocket;

// How long a greeted client may take to log in, from its accept (microseconds): ten seconds.
// KORVANE_TEST_LOGIN_TIMEOUT_MS may shorten it (never lengthen it) for the tests.
int64_t Net_LoginTimeoutUs();

class qvServer {
public:
    static constexpr int kSlots = 1024;

    explicit qvServer(bool raw);
    ~qvServer();
    qvServer(const qvServer&) = delete;
    qvServer& operator=(const qvServer&) = delete;

    int Listen(int kind, int port, int clientLimit, bool debugger);
    void SetId(int id);
    void Tick();
    // Waits up to ms milliseconds in the system's wait for a connection, bytes or a close on the
    // server's sockets; true when one came (or a client holds the start of a packet).
    bool WaitForInput(int ms);
    void OnPacket(qvSocket* socket, const uint8_t* bytes, int size);
    int AddClient(qvSocket* socket);
    // Takes the socket out of the client set (the count drops when it was a client).
    bool RemoveClient(qvSocket* socket);
    // The bytes held for the replies to a debugger client.
    size_t DebugReplyBytes() const { return m_debugReply.capacity(); }

    qvSocket* m_listening = nullptr;
    qvSocket* m_slots[kSlots] = {};
    int m_id = -1;
    bool m_raw = false;
    int m_kind = 0;
    int m_clientLimit = 1014;
    int m_clientCount = 0;
    // Taken out of the table while a poll still held it.
    bool m_destroyed = false;

private:
    void ProcessTcp();
    void ProcessUdp();
    // Accepts one connection: false when none was taken (none waits, or the accept failed).
    bool AcceptOne();

    // Login time-out and accepting: the connections the system holds are accepted in one poll
    // (each beyond the limit refused), and a greeted client that has not logged in within the
    // time-out is dropped without an event.
    // Accepts what waits on the listening socket, at most kAcceptsPerPoll and for about
    // kAcceptPollUs in one poll (an accept of the debugger's link reads the system's table of
    // connections): the rest stay in the system's queue for the next, so that a burst of connects
    // does not hold a step.
    void AcceptPending();
    void DropSilentLogins();
    // A greeted client starts its time-out.
    void NoteLoginAwaited(qvSocket* client);
    static constexpr int kAcceptsPerPoll = 256;
    static constexpr int64_t kAcceptPollUs = 4000;
    // The earliest time a client awaiting its login runs out (0: none awaits).
    int64_t m_loginDeadline = 0;

    void Refuse(qvSocket* client);
    void Disconnect(int slot, qvSocket* client);

    int m_readySet = -1;
    // Some client held an incomplete header after the last poll.
    bool m_anyPartial = false;
    std::vector<uint32_t> m_ready;
    // The replies to a debugger client are built here.
    std::vector<uint8_t> m_debugReply;
};
