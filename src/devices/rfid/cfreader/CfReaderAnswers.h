// How the CFReader and ACG commands read the reader's answer lines: failure answers, the
// lines of a tag listing, the blocks of a memory read and the content of a block write.
// Pure text work, apart from the library, so any answer a reader may send can be tried.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

namespace rfid {

// An answer meaning the reader failed the operation: "F" for the CFReader; "F", "N",
// "O", "C", "X", "?" or the empty answer for the ACG reader.
bool IsCfFailureAnswer(const CString& answer, bool acg);

// The answers to "multilist": tag lines (the id after the first character) until "N" (no
// count) or a line of two characters (the count in two hexadecimal digits).
class MultilistListing {
public:
    // Takes one answer line; true when it closed the listing.
    bool Take(const CString& line);
    bool Complete() const { return m_complete; }
    // The ids joined by the separator, in the order received.
    CString List(const CString& separator) const;
    int32_t Count() const { return m_count; }

private:
    std::vector<CString> m_ids;
    int32_t m_count = 0;
    bool m_complete = false;
};

// The bytes of a block read: each "read block" answer adds its bytes, the last one cut so
// that no more than the count are collected; the reading stops after count + 1 answers
// even when the blocks are empty.
class BlockReadCollector {
public:
    enum class Step {
        More,         // ask for the next block
        Done,         // the bytes are collected (or the reading ends at a failure answer)
        FailedFirst,  // the first block gave a failure answer: nothing is stored
    };

    BlockReadCollector(int32_t count, bool codes, bool acg);
    // Whether any block is to be read at all.
    bool Wanted() const { return m_count > 0; }
    Step Take(const CString& answer);
    const CString& Result() const { return m_result; }

private:
    int32_t m_count;
    bool m_codes;
    bool m_acg;
    int64_t m_bytes = 0;
    int64_t m_blocks = 0;
    CString m_result;
};

// The new content of a block whose current content is `current`: the next digits of
// `rest` (which loses them), filled up with the current content beyond them when the
// rest is shorter than the block.
CString NextBlockContent(CString& rest, const CString& current);

// The part of a "write block" answer compared with the content written: the CFReader's
// answer without its first character, the ACG answer whole; upper-cased.
CString WriteAnswerToCompare(const CString& answer, bool acg);

}  // namespace rfid
