// Unlinking a node from an intrusive doubly linked list: a list that keeps its first and last
// node (head, tail) and whose nodes carry their own prev and next links.
#pragma once

// Takes node out of the list whose ends are head and tail, joining its neighbours (or moving the
// end it was). The node's own links are left as they were: a caller that reuses the node clears
// them itself. Counts of the list are the caller's.
template <typename Node>
inline void Intrusive_Unlink(Node*& head, Node*& tail, Node* node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        tail = node->prev;
}
