// How the device reaches the synchronisation server: one communication profile as a
// project keeps it in MFSYN (or the launcher in a Sinc section), the texts as stored and
// the two passwords deciphered. The holder of a synchronisation keeps one.
#pragma once

#include "platform/CString.h"

class Query;

struct CommunicationProfile {
    CString connectionManager;  // SYNCMG; "2" once the dial-up activation dialled
    CString password;           // SYNPWD, plain: a secret kept in memory only
    CString user;               // SYNUSR
    CString phone;              // SYNTEL
    CString server;             // SYNSRV
    CString connection;         // SYNNOM: the dial-up entry, empty for none
    bool alternative = false;   // SYNALT = "S"
    CString makerPassword;      // SYNMPW, plain: a secret kept in memory only
    bool cipher = false;        // SYNENC = 1
    CString wait;               // SYNTMW
    CString tries;              // SYNTNT
    CString timeout;            // SYNTMO
    CString flowControl;        // SYNFLX
    CString stopBits;           // SYNSTB
    CString dataBits;           // SYNDTB
    CString parity;             // SYNPAR
    CString baudRate;           // SYNBDR
    CString port;               // SYNPRT
    CString linkKind;           // SYNTIP: "1" serial, "2" modem, "3" TCP, "4" Bluetooth
    CString number;             // SYNNUM, set by the caller
    bool receive = true;        // SYNREC <> "N"
};

// The two-quotation-mark text that stands for an empty field after reading.
inline constexpr const char16_t* kEmptyProfileValue = u"\"\"";

// The MFSYN columns of a profile, in the order ReadProfileRow takes them.
inline constexpr const char16_t* kMfsynProfileColumns =
    u"SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNREC, SYNALT, "
    u"SYNNOM, SYNSRV, SYNTEL, SYNUSR, SYNPWD, SYNMPW, SYNCMG, SYNENC";

// Fills every field but the number from the current row of a query over kMfsynProfileColumns,
// deciphering the two passwords.
void ReadProfileRow(const Query& query, CommunicationProfile& profile);

// Gives the empty texts of the link and server fields the empty-field mark.
void NormalForm(CommunicationProfile& profile);
