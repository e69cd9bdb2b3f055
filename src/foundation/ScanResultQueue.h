// The queue through which a scanner library hands scanned data to its driver and the
// page. The library receives the queue's address and links entries in itself, so the
// entry and queue layouts below are shared with it and must stay exactly as listed:
// the queue is its table pointer, first entry, last entry, then the lock that both
// sides take around every change (the library appends from its own thread while the
// page takes entries on its own). An entry is key, text, code, next; the library makes
// each with the process's ordinary `new` and the queue frees it with `delete`.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct ScanResultEntry {
    std::uintptr_t key;        // the window-message parameter the result belongs to
    CString text;              // the scanned data
    std::int32_t code;         // the library's symbology code
    ScanResultEntry* next;
};

// What the library relies on: a pointer-sized key at 0, the text (the runtime's UTF-16
// string, nothing else) right after it, the code after the text and the next entry last.
static_assert(sizeof(CString) == sizeof(std::u16string), "an entry's text is the runtime's UTF-16 string");
static_assert(offsetof(ScanResultEntry, key) == 0);
static_assert(offsetof(ScanResultEntry, text) == sizeof(std::uintptr_t));
static_assert(offsetof(ScanResultEntry, code) == sizeof(std::uintptr_t) + sizeof(CString));
static_assert(offsetof(ScanResultEntry, next) == 2 * sizeof(std::uintptr_t) + sizeof(CString));

class ScanResultQueue {
public:
    ScanResultQueue() = default;
    ScanResultQueue(const ScanResultQueue&) = delete;
    ScanResultQueue& operator=(const ScanResultQueue&) = delete;
    virtual ~ScanResultQueue();

    // Frees every entry.
    void Clear();
    // Links a new entry at the end, as the scanner library does.
    void Append(std::uintptr_t key, CString text, std::int32_t code);
    // Takes the first entry; with the key test, entries of other keys ahead of the
    // first one with the key are discarded. False (text empty, code 0) when nothing
    // was taken.
    bool Pop(CString& text, std::int32_t& code, std::uintptr_t key, bool testKey);

    // Shared with the scanner library: first and last entry, and the lock.
    ScanResultEntry* first = nullptr;
    ScanResultEntry* last = nullptr;
    std::mutex lock;
};
