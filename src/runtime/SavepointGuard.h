// A savepoint held by one run of a command on one connection (a `Query` or a
// `DataSource`), or with an empty name a plain transaction: held from `Begin` until
// `Release` or `Rollback`. Every way out that skips both (an early return, a refused
// value, out of memory, anything else thrown through the run) ends it on the way, the way
// the run's own failures end it: released (what was written stays) or rolled back
// (nothing stays). The connection is never left inside it, where every later write of
// the project would land in the savepoint: hidden from other connections, undone by the
// next rollback of its name, and a later savepoint of the same name nested inside it.
// Made after the connection, so that it ends first.
#pragma once

#include "platform/CString.h"

#include <cstdint>

// How a way out that skipped `Release` and `Rollback` ends the savepoint.
enum class SavepointUnwind {
    Release,   // the rows so far stay
    RollBack,  // all or nothing: the rows so far go
};

template <class Connection>
class SavepointGuard {
public:
    SavepointGuard(Connection& connection, const CString& name, SavepointUnwind unwind = SavepointUnwind::Release)
        : m_connection(connection), m_name(name), m_unwind(unwind)
    {
    }
    ~SavepointGuard()
    {
        if (!m_held)
            return;
        // Whatever this end meets in turn ends here too.
        try {
            if (m_unwind == SavepointUnwind::Release)
                Release();
            else
                Rollback();
        } catch (...) {
            try {
                m_connection.RollbackTransaction(m_name);
            } catch (...) {
            }
        }
    }
    SavepointGuard(const SavepointGuard&) = delete;
    SavepointGuard& operator=(const SavepointGuard&) = delete;

    // Opens the savepoint; false when the connection refused it (its error text says why).
    bool Begin()
    {
        m_held = m_connection.BeginTransaction(m_name);
        return m_held;
    }

    // Releases the savepoint; a failed release is tried once more, and when it still
    // fails the savepoint is rolled back so that no transaction stays open. False when
    // the release failed; the connection's error text (and code) then say why the release
    // failed. Without a held savepoint nothing happens.
    bool Release()
    {
        if (!m_held)
            return true;
        m_held = false;
        if (m_connection.CommitTransaction(m_name) || m_connection.CommitTransaction(m_name))
            return true;
        const Error error = Keep();
        RollBackTwice();
        Restore(error);
        return false;
    }

    // Rolls the savepoint back (its rows go) and releases it; a failed rollback is tried
    // once more. The connection's error text (and code) stay what they were before.
    void Rollback()
    {
        if (!m_held)
            return;
        m_held = false;
        const Error error = Keep();
        RollBackTwice();
        Restore(error);
    }

    bool Held() const { return m_held; }

private:
    struct Error {
        int32_t code = 0;
        CString text;
    };
    Error Keep() const
    {
        Error error;
        error.text = m_connection.errorText;
        if constexpr (requires { m_connection.errorCode; })
            error.code = m_connection.errorCode;
        return error;
    }
    void Restore(const Error& error)
    {
        m_connection.errorText = error.text;
        if constexpr (requires { m_connection.errorCode; })
            m_connection.errorCode = error.code;
    }
    void RollBackTwice()
    {
        if (!m_connection.RollbackTransaction(m_name))
            m_connection.RollbackTransaction(m_name);
    }

    Connection& m_connection;
    CString m_name;
    SavepointUnwind m_unwind;
    bool m_held = false;
};
