// Scan results queued by a scanner library and taken by the page when the library's
// window message arrives (with the message's parameter as the key).
#include "foundation/ScanResultQueue.h"

#include <utility>

// Entries form a singly linked chain: Append links behind last, Pop unlinks at first, and both
// hold the lock throughout the relinking. When the chain runs empty, last must become null as
// well, because Append decides by it whether to set first or to write through the old entry.
ScanResultQueue::~ScanResultQueue()
{
    Clear();
}

void ScanResultQueue::Clear()
{
    ScanResultEntry* entry = nullptr;
    {
        // The chain is detached under the lock and freed after it, so an appending thread does not
        // wait for the deletes.
        std::lock_guard guard(lock);
        entry = first;
        first = nullptr;
        last = nullptr;
    }
    while (entry != nullptr) {
        ScanResultEntry* next = entry->next;
        delete entry;
        entry = next;
    }
}

void ScanResultQueue::Append(std::uintptr_t key, CString text, std::int32_t code)
{
    auto* entry = new ScanResultEntry{key, std::move(text), code, nullptr};
    std::lock_guard guard(lock);
    if (last == nullptr)
        first = entry;
    else
        last->next = entry;
    last = entry;
}

bool ScanResultQueue::Pop(CString& text, std::int32_t& code, std::uintptr_t key, bool testKey)
{
    std::lock_guard guard(lock);
    if (testKey) {
        // With keys 3, 3, 5 queued, a Pop for 5 deletes both entries of 3; a Pop for an absent key
        // empties the queue.
        while (first != nullptr && first->key != key) {
            ScanResultEntry* next = first->next;
            delete first;
            first = next;
        }
    }
    if (first == nullptr) {
        last = nullptr;
        text.Empty();
        code = 0;
        return false;
    }
    ScanResultEntry* entry = first;
    text = std::move(entry->text);
    code = entry->code;
    first = entry->next;
    if (first == nullptr)
        last = nullptr;
    delete entry;
    return true;
}
