#include "data/Save_Block.h"

#include <algorithm>

#include "data/Buffer.h"

#include <cstdlib>
#include <new>

namespace {

// As much as a game file save starts with: most saves never grow.
constexpr size_t kFirstBlock = 131072;

}  // namespace

CSaveBlock::CSaveBlock() {
    m_bytes = static_cast<uint8_t*>(std::malloc(kFirstBlock));
    if (m_bytes == nullptr) throw std::bad_alloc();
    m_capacity = kFirstBlock;
}

CSaveBlock::~CSaveBlock() { std::free(m_bytes); }

CSaveBlock::CSaveBlock(const IBuffer* target) : CSaveBlock() {
    if (target == nullptr) return;
    m_target = target;
    m_base = target->m_Position;
    m_alignment = target->m_Alignment > 1 ? target->m_Alignment : 1;
    m_wrapOffset = target->m_WrapOffset;
}

bool CSaveBlock::Fits() const { return m_size <= static_cast<size_t>(Buffer_MaxSize); }

void CSaveBlock::Grow(size_t n) {
    const size_t capacity = std::max(m_capacity * 2, m_size + n);
    auto* grown = static_cast<uint8_t*>(std::realloc(m_bytes, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    m_bytes = grown;
    m_capacity = capacity;
}

// The buffer's typed writes first move the position on to a multiple of its alignment; the bytes
// passed over keep what the buffer held there.
void CSaveBlock::Align() {
    const int64_t at = m_base + static_cast<int64_t>(m_size);
    const int64_t a = m_alignment;
    const int64_t aligned = ((at + m_wrapOffset + a - 1) & ~(a - 1)) - m_wrapOffset;
    const size_t gap = static_cast<size_t>(aligned - at);
    if (gap == 0) return;
    if (m_size + gap > m_capacity) Grow(gap);
    for (size_t i = 0; i < gap; ++i) {
        const int64_t p = at + static_cast<int64_t>(i);
        m_bytes[m_size + i] = (m_target != nullptr && p < m_target->m_Size) ? m_target->m_pData[p] : 0;
    }
    m_size += gap;
}

bool CSaveBlock::Put(IBuffer* buffer) const {
    if (buffer == nullptr || !Fits()) return false;
    const int64_t start = buffer->m_Position;
    const int64_t end = start + static_cast<int64_t>(m_size);
    switch (buffer->m_Kind) {
    case buffer_grow:
        // Grown as its typed writes would have grown it, so its size comes out the same.
        if (!buffer->GrowByDoubling(end, m_firstEnd)) return false;
        break;
    case buffer_wrap:
        // Laid out for the buffer's alignment from its position: a block that would reach round
        // the end with an alignment above 1 would have been laid out differently.
        if (buffer->m_Alignment > 1 && end > buffer->m_Size) return false;
        if (buffer->m_Size <= 0) return false;
        break;
    case buffer_fast:
        return false;  // fast buffers take single bytes only
    default:
        if (start < 0 || end > buffer->m_Size) return false;
        break;
    }
    if (m_size == 0) return true;
    return buffer->WriteBytes(m_bytes, 1, static_cast<int32_t>(m_size)) == static_cast<int32_t>(m_size);
}
