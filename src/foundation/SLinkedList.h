// Doubly linked list of pointers; one tracked block per node.
#pragma once

#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"

#include <cstdint>

template <typename T>
struct SLinkedListNode {
    SLinkedListNode* next;
    SLinkedListNode* prev;
    T* value;
};

template <typename T>
class SLinkedList {
public:
    using Node = SLinkedListNode<T>;

    SLinkedList() : m_head(nullptr), m_tail(nullptr), m_count(0) {}
    // Frees the nodes; the values belong to whoever put them in.
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    // Appends a new node after the tail and returns it.
    Node* Add(T* value) {
        ++m_count;
        Node* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->value = value;
        if (m_tail == nullptr) {
            m_head = node;
        } else {
            m_tail->next = node;
            node->prev = m_tail;
        }
        m_tail = node;
        return node;
    }

    // Unlinks and frees a node of this list; answers its value.
    T* Remove(Node* node) {
        if (node == nullptr) return nullptr;
        Intrusive_Unlink(m_head, m_tail, node);
        T* value = node->value;
        MemoryManager::Free(node);
        --m_count;
        return value;
    }

    // The first node holding value, or null.
    Node* Find(const T* value) const {
        for (Node* n = m_head; n != nullptr; n = n->next)
            if (n->value == value) return n;
        return nullptr;
    }

    // Frees every node; values are left alone.
    void Clear() {
        Node* n = m_head;
        while (n != nullptr) {
            Node* next = n->next;
            MemoryManager::Free(n);
            n = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    int32_t GetCount() const { return m_count; }

private:
    Node* m_head;
    Node* m_tail;
    int32_t m_count;
};
