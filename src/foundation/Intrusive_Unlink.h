// Unlinking a node from an intrusive doubly linked list: a list that keeps its first and last
// node (head, tail) and whose nodes carry their own prev and next links.
#pragma once

// Takes node out of the list whose ends are head and tail, joining its neighbours (or moving the
// end it was). The node's own links are left as they were: a caller that reuses the node clears
// them itself. Counts of the list are the caller's. Prev and Next name the links of this list,
// for a node that sits in more than one.
template <auto Prev, auto Next, typename Node>
inline void Intrusive_Unlink(Node*& head, Node*& tail, Node* node) {
    if (node->*Prev != nullptr)
        (node->*Prev)->*Next = node->*Next;
    else
        head = node->*Next;
    if (node->*Next != nullptr)
        (node->*Next)->*Prev = node->*Prev;
    else
        tail = node->*Prev;
}

// The same for a node whose links are named prev and next.
template <typename Node>
inline void Intrusive_Unlink(Node*& head, Node*& tail, Node* node) {
    Intrusive_Unlink<&Node::prev, &Node::next>(head, tail, node);
}
