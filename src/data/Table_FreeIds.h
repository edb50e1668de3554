// The free ids of an id table (data structures, buffers), lowest first. Tables hand out the
// lowest free id; keeping the candidates in a min-heap finds it in logarithmic time instead of
// scanning every slot. A slot filled again without telling the heap is harmless: its id is
// dropped when it comes to the top.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class CFreeIds {
public:
    void Push(int32_t id) {
        m_heap.push_back(id);
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<int32_t>());
    }

    // The lowest id in the heap whose slot is still free (taken(id) false), or -1 when there is
    // none. The id stays in the heap until its slot is filled.
    template <class Taken>
    int32_t Lowest(Taken&& taken) {
        while (!m_heap.empty()) {
            ++m_visits;
            if (!taken(m_heap.front())) return m_heap.front();
            std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<int32_t>());
            m_heap.pop_back();
        }
        return -1;
    }

    // Every id from 0 to n - 1 (ascending order is a valid heap).
    void Reset(int32_t n) {
        m_heap.clear();
        for (int32_t i = 0; i < n; ++i) m_heap.push_back(i);
    }

    // Heap entries looked at so far: shows that finding ids stays cheap however many there are.
    int64_t Visits() const { return m_visits; }

private:
    std::vector<int32_t> m_heap;
    int64_t m_visits = 0;
};
