// Which sequence numbers a peer has sent: one bit for each of the last 65,536 numbers up to the
// highest one seen. A sender's numbers rise (its counter serves all its peers, so they rise with
// gaps), and a datagram is resent until acknowledged, so a resend can arrive long after thousands
// of newer datagrams; the window tells it from a new one for as long as it is that close.
#pragma once

#include <cstdint>
#include <vector>

class RelySeenWindow {
public:
    static constexpr uint32_t kSize = 65536;

    enum class Seen { No, Yes, OutsideWindow };

    // Whether the number was recorded; OutsideWindow when it lies more than kSize below the highest
    // number recorded, where the window cannot tell.
    Seen Test(uint32_t sequence) const;
    // Records the number; numbers above the highest move the window up.
    void Record(uint32_t sequence);

private:
    bool Bit(uint32_t n) const { return (m_bits[(n % kSize) / 64] >> (n % 64)) & 1u; }
    void SetBit(uint32_t n) { m_bits[(n % kSize) / 64] |= uint64_t{1} << (n % 64); }
    void ClearBit(uint32_t n) { m_bits[(n % kSize) / 64] &= ~(uint64_t{1} << (n % 64)); }

    std::vector<uint64_t> m_bits;  // empty until the first number
    uint32_t m_highest = 0;
};
