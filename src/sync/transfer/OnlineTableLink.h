// The values with which the online run reaches one table's remote database: the server
// of the communication profile (MFSYN) and the table's database connection profile
// (MFODB), passwords deciphered. The run reads them afresh for every table and hands
// them to the table's export or import, which opens its pool connection with them.
#pragma once

#include "platform/CString.h"

#include <cstdint>

struct OnlineTableLink {
    CString server;             // SYNSRV
    int32_t port = 0;           // SYNPRT
    int32_t timeout = 0;        // SYNTMO
    int32_t tries = 0;          // SYNTNT
    int32_t wait = 0;           // SYNTMW
    CString makerPassword;      // SYNMPW, plain: a secret kept in memory only
    bool cipher = false;        // SYNENC = 1
    int32_t databaseType = 0;   // ODBTYP: 2 a connection of its own kind, else a data source
    CString dataSource;         // ODBODB for types other than 2
    CString database;           // ODBDBN
    CString user;               // ODBOUS
    CString password;           // ODBOPW, plain: a secret kept in memory only
    int32_t olp = 0;            // ODBOLP, type 2 only
    CString databaseServer;     // ODBODB for type 2
    int32_t databasePort = 0;   // ODBPRT, type 2 only
    CString connectionText;     // ODBCST, plain, type 2 only
    bool ltm = false;           // ODBLTM = "1"
    bool rtm = false;           // ODBRTM = "1"
    bool quoteNames = false;    // ODBUAQ = "1": remote table and column names in double quotes
    bool noLock = false;        // ODBNLO = "1": remote reads carry "(nolock)"
    CString remotePrefix;       // ODBPRF with its "." (empty when ODBPRF is)
};
