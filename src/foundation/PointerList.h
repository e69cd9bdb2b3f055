// A doubly linked list of untyped items: the action executor's stack of open
// flow-control blocks (pushed at the front, read and removed at index 0). The list
// owns its nodes, never its items.
#pragma once

class PointerList {
public:
    PointerList() = default;
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    virtual ~PointerList();

    // Inserts the item before the head; always true.
    bool PushFront(void* item);
    // Hands out the item at index (0 is the front) and unlinks it; false, with item
    // unchanged, when the index is outside the list.
    bool RemoveAt(int index, void*& item);
    // Hands out the item at index without changing the list; false as RemoveAt.
    bool GetAt(int index, void*& item) const;
    bool IsEmpty() const { return m_count == 0; }
    int GetCount() const { return m_count; }

private:
    struct Node {
        void* item;
        Node* previous;
        Node* next;
    };
    Node* NodeAt(int index) const;

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};
