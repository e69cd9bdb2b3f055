// The scan queue's removals, under the lock the library's appends take too.
#include "devices/scanners/ScanRecordQueue.h"

#include "foundation/Conversions.h"

#include <vector>

namespace scanners {

ScanRecordQueue::ScanRecordQueue()
{
    m_queue.head = nullptr;
    m_queue.tail = nullptr;
    pthread_mutex_init(&m_queue.lock, nullptr);
}

// The records go first because Clear locks the mutex, which must still exist at that point.
ScanRecordQueue::~ScanRecordQueue()
{
    Clear();
    pthread_mutex_destroy(&m_queue.lock);
}

// The whole chain is unlinked in one step under the lock and freed after it is released, so an
// append can start a new chain while the old records are still being freed.
void ScanRecordQueue::Clear()
{
    pthread_mutex_lock(&m_queue.lock);
    IntermecScanRecord* record = m_queue.head;
    m_queue.head = nullptr;
    m_queue.tail = nullptr;
    pthread_mutex_unlock(&m_queue.lock);
    while (record != nullptr) {
        IntermecScanRecord* next = record->next;
        IntermecFreeScanRecord(record);
        record = next;
    }
}

// With keys 3, 5, 5 waiting and a match wanted on 5, the record of 3 is dropped, the first 5 is
// taken and the second stays queued. When no key matches, the search has emptied the queue.
bool ScanRecordQueue::TakeRecord(CString& text, int32_t& code, uint32_t key, bool matchKey)
{
    text.Empty();
    code = 0;
    IntermecScanRecord* taken = nullptr;
    std::vector<IntermecScanRecord*> dropped;
    pthread_mutex_lock(&m_queue.lock);
    while (m_queue.head != nullptr) {
        IntermecScanRecord* head = m_queue.head;
        m_queue.head = head->next;
        if (m_queue.head == nullptr)
            m_queue.tail = nullptr;
        if (!matchKey || head->key == key) {
            taken = head;
            break;
        }
        dropped.push_back(head);
    }
    pthread_mutex_unlock(&m_queue.lock);
    // Unlinked records belong to this call alone, so they are read and freed without the lock.
    for (IntermecScanRecord* record : dropped)
        IntermecFreeScanRecord(record);
    if (taken == nullptr)
        return false;
    // The text is built before the record is freed, since the data is read through the record.
    text = WideBufferToString(reinterpret_cast<const char16_t*>(taken->data), static_cast<int>(taken->dataLength));
    code = taken->symbology;
    IntermecFreeScanRecord(taken);
    return true;
}

void ScanRecordQueue::Append(uint32_t key, const CString& text, int32_t code)
{
    const std::u16string& units = text.Str();
    IntermecScanRecord* record = IntermecMakeScanRecord(key, reinterpret_cast<const uint16_t*>(units.data()),
                                                        static_cast<uint32_t>(units.size()), code);
    // This function does not lock, because the append function takes the queue's lock itself. A
    // scan for which no record could be made is left out without a report.
    if (record != nullptr)
        IntermecAppendScanRecord(&m_queue, record);
}

// The count holds only for the moment of the lock; an append may follow before the caller uses it.
int ScanRecordQueue::Count()
{
    int count = 0;
    pthread_mutex_lock(&m_queue.lock);
    for (IntermecScanRecord* record = m_queue.head; record != nullptr; record = record->next)
        ++count;
    pthread_mutex_unlock(&m_queue.lock);
    return count;
}

}  // namespace scanners
