// The queue of scans between a scanner library and its driver: first in, first out, the
// library linking records at the tail from its own thread and the driver taking them
// from the head on the UI thread, both under the queue's lock (vendor/IntermecDLL.h
// holds the shared layout and the record functions).
#pragma once

#include "devices/scanners/vendor/IntermecDLL.h"
#include "platform/CString.h"

#include <cstdint>

namespace scanners {

class ScanRecordQueue {
public:
    ScanRecordQueue();
    virtual ~ScanRecordQueue();
    ScanRecordQueue(const ScanRecordQueue&) = delete;
    ScanRecordQueue& operator=(const ScanRecordQueue&) = delete;

    // Releases every record.
    void Clear();
    // Takes a record: the head one, or with `matchKey` the first with the key, releasing
    // the records of other keys before it. True with its data and symbology; false (text
    // empty, code 0) when none was taken.
    bool TakeRecord(CString& text, int32_t& code, uint32_t key, bool matchKey);
    // Links a record at the tail, as the library does.
    void Append(uint32_t key, const CString& text, int32_t code);
    // The records waiting.
    int Count();

    // The layout the library is given.
    IntermecScanQueue* Shared() { return &m_queue; }

private:
    IntermecScanQueue m_queue;
};

}  // namespace scanners
