// The profile stamp of the application state: the local date and time (YYYYMMDDHHMMSS)
// of the last change of a synchronisation or database profile, emptied when a project
// opens. Tables and Loopers remember the stamp they built their data source under and
// build it again once it differs. Commands change it on the thread that runs them while
// fills read it, so it is guarded.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <mutex>
#include <string>

class ProfileStamp {
public:
    // A profile changed at this local date and time.
    void Renew(const CString& dateTime)
    {
        std::lock_guard lock(m_lock);
        m_text = dateTime;
        ++m_changes;
    }
    // A project opens: no profile of it has changed yet.
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_text.Empty();
        ++m_changes;
    }
    // The date and time of the last change; empty when none.
    CString Text() const
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    // What a data control remembers: the text with the number of changes, so that two
    // changes within one second still differ.
    CString Version() const
    {
        std::lock_guard lock(m_lock);
        return m_text + u"#" + CString(std::to_string(m_changes));
    }

private:
    mutable std::mutex m_lock;
    CString m_text;
    uint64_t m_changes = 0;
};
