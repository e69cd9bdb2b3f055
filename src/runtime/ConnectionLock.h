// Holds an SQLite connection's own mutex for one scope, so that several steps on the
// connection (a statement and the questions asked of it after) see no other thread's
// work in between.
#pragma once

#include <sqlite3.h>

class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* connection) : m_mutex(sqlite3_db_mutex(connection))
    {
        sqlite3_mutex_enter(m_mutex);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(m_mutex); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};
