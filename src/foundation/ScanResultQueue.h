// The queue through which a scanner library hands scanned data to its driver and the
// page. The library receives the queue's address and links entries in itself, so the
// entry and queue layouts below are shared with it and must stay exactly as listed.
// Entries are allocated with `new ScanResultEntry` (see Append) and freed here.
#pragma once

#include "platform/CString.h"

#include <cstdint>

struct ScanResultEntry {
    std::uintptr_t key;        // the window-message parameter the result belongs to
    CString text;              // the scanned data
    std::int32_t code;         // the library's symbology code
    ScanResultEntry* next;
};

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

    // Shared with the scanner library: first and last entry.
    ScanResultEntry* first = nullptr;
    ScanResultEntry* last = nullptr;
};
