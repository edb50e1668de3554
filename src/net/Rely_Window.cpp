#include "net/Rely_Window.h"

namespace {

// Numbers compare round the 32-bit circle: b is after a when it is less than half the circle on.
bool After(uint32_t a, uint32_t b) {
    const uint32_t ahead = b - a;
    return ahead != 0 && ahead < 0x80000000u;
}

}  // namespace

RelySeenWindow::Seen RelySeenWindow::Test(uint32_t sequence) const {
    if (m_bits.empty() || After(m_highest, sequence)) return Seen::No;
    if (m_highest - sequence >= kSize) return Seen::OutsideWindow;
    return Bit(sequence) ? Seen::Yes : Seen::No;
}

void RelySeenWindow::Record(uint32_t sequence) {
    if (m_bits.empty()) {
        m_bits.assign(kSize / 64, 0);
        m_highest = sequence;
    } else if (After(m_highest, sequence)) {
        // The numbers the window moves over are unseen: clear their bits, whole words at a time.
        uint32_t count = sequence - m_highest;
        if (count >= kSize) {
            m_bits.assign(kSize / 64, 0);
        } else {
            uint32_t n = m_highest + 1;
            while (count > 0) {
                if (n % 64 == 0 && count >= 64) {
                    m_bits[(n % kSize) / 64] = 0;
                    n += 64;
                    count -= 64;
                } else {
                    ClearBit(n);
                    ++n;
                    --count;
                }
            }
        }
        m_highest = sequence;
    }
    SetBit(sequence);
}
