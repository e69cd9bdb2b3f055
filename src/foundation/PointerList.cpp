// The executor's block stack: nodes are made here and freed here; items belong to the
// caller, which deletes what it removes.
#include "foundation/PointerList.h"

// PushFront and RemoveAt keep head, tail and count in step: both pointers are null exactly when
// the count is 0. NodeAt bounds its walk by that count alone, so a count that ran ahead of the
// links would lead it through a null pointer.
PointerList::~PointerList()
{
    for (Node* node = m_head; node != nullptr;) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

bool PointerList::PushFront(void* item)
{
    Node* node = new Node{item, nullptr, m_head};
    if (m_head == nullptr)
        m_tail = node;
    else
        m_head->previous = node;
    m_head = node;
    ++m_count;
    return true;
}

PointerList::Node* PointerList::NodeAt(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    Node* node = m_head;
    for (int i = 0; i < index; ++i)
        node = node->next;
    return node;
}

bool PointerList::GetAt(int index, void*& item) const
{
    const Node* node = NodeAt(index);
    if (node == nullptr)
        return false;
    item = node->item;
    return true;
}

bool PointerList::RemoveAt(int index, void*& item)
{
    Node* node = NodeAt(index);
    if (node == nullptr)
        return false;
    // The item is copied out before its node is deleted. Removing the only node takes both else
    // branches, leaving head and tail null.
    item = node->item;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        m_head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        m_tail = node->previous;
    delete node;
    --m_count;
    return true;
}
