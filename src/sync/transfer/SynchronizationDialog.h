// The holder of one synchronisation step: the application state, the communication
// profile with its dial-up state, the project prefix, the table lists, the counters, the
// control characters of the transfer files and the error fields through which every
// step reports. Commands build one, run one action or request on it and read its error.
// The operations of the profile, the dial-up and the actions are in src/sync/control.
#pragma once

#include "platform/CString.h"
#include "platform/DialUp.h"
#include "sync/control/CommunicationProfile.h"
#include "sync/transfer/OnlineTableLink.h"

#include <array>
#include <cstdint>

class AppState;
class CMyFormDlg;

class SynchronizationDialog {
public:
    // Builds the object without a window; every caller passes no parent.
    explicit SynchronizationDialog(void* parent = nullptr);
    ~SynchronizationDialog() = default;
    SynchronizationDialog(const SynchronizationDialog&) = delete;
    SynchronizationDialog& operator=(const SynchronizationDialog&) = delete;

    // ---- Profile (SyncProfile.cpp) ----------------------------------------------------------
    // Reads the MFSYN row of the profile number from the project database (prefix: the
    // owning project's table prefix). False with the error fields set (-403 "3.3" when the
    // statement cannot run or the number is no plain number, -404 "3.4" without a row).
    bool ReadSyncProfile(const CString& prefix);

    // ---- Dial-up (DialUpActivation.cpp) -----------------------------------------------------
    bool ActivateSyncConnection();
    bool DeactivateSyncConnection();
    bool IsRasConnectionActive();
    // Hangs up the dialled connection when the profile is TCP, names an entry that this
    // holder dialled; what the actions and requests do after their command.
    void HangUpDialled();

    // ---- Synchronisation actions (SyncActions.cpp) ------------------------------------------
    bool SyncActionSendFile(const CString& localFile, const CString& serverName, int fileMode, bool deleteAfter,
                            const CString& prefix);
    bool SyncActionGetFile(const CString& serverFile, const CString& localFile, int fileMode, bool serverFlag,
                           const CString& prefix);
    bool SyncActionListFiles(const CString& path, bool listFlag, CString& list, int& count, const CString& prefix);
    bool SyncActionPrintPdf(const CString& pdfFile, const CString& text2, int value, const CString& prefix);
    bool SyncActionPing(bool& answered, const CString& prefix);
    bool SyncActionGetServerInfo(CString& text1, CString& text3, CString& text4, int& number, const CString& prefix);
    bool SyncActionHttpRequest(const CString& server, const CString& object, int port, const CString& user,
                               const CString& password, const CString& method, const CString& headers,
                               const CString& body, int encoding, bool secure, int timeout, CString& answerBody,
                               CString& answerHeaders, int& status, CString& statusText, const CString& prefix);

    // ---- Service requests (SyncServiceRequests.cpp): 1 on success, 0 with the error fields set.
    int SyncActionServiceRequest2(const CString& password, CString& list, int& count, const CString& prefix);
    int SyncActionServiceRequest3(const CString& password, const CString& entry, std::array<CString, 17>& fields,
                                  const CString& prefix);
    int SyncActionServiceRequest4(const CString& password, const CString& entry,
                                  const std::array<unsigned char, 17>& send, const std::array<CString, 17>& values,
                                  const CString& prefix);
    int SyncActionServiceRequest5(const CString& password, const CString& entry, const CString& type,
                                  const CString& value, int& accepted, const CString& prefix);

    // ---- Online run (Online*.cpp) -----------------------------------------------------------
    // Exports the tables of the export list into their remote databases, then imports
    // the tables of the import list from them, through the application state's server
    // pool; profile number and prefix name the MFSYN row. Failures in the error fields.
    void RunOnlineSynchronization(const CString& prefix);
    // One table each; 1 on success (also with nothing to do), 0 with the error fields set.
    int ExportTableOnline(const CString& table, bool update, const OnlineTableLink& link);
    int ImportTableOnline(const CString& table, bool clear, const CString& filterVersion, const CString& filter,
                          const OnlineTableLink& link);
    // Runs one statement on a pool slot: the empty text on success, else the reason.
    CString ExecuteRemoteSql(int32_t slot, const CString& statement);

    // ---- Error fields -------------------------------------------------------------------------
    void SetFailure(int32_t code, const CString& message, const CString& location);

    // Members, in the order the steps use them.
    bool silent = false;
    int32_t refreshCounter = 0;
    platform::dialup::ConnectionHandle dialHandle = 0;
    bool alreadyConnected = false;
    CommunicationProfile profile;
    CString projectPrefix;
    CString exchangeText;
    CString fieldSeparator = CString(u'\x08');
    char fieldSeparatorByte = 8;
    CString recordStart = CString(u'\x02');
    char recordStartByte = 2;
    CString recordEnd = CString(u'\x03');
    char recordEndByte = 3;
    CString lineEnd = u"\r\n";
    int32_t bytesWritten = 0;
    AppState* appState = nullptr;
    uintptr_t timerId = 0;
    int32_t errorCode = 0;
    CString errorMessage;
    CString errorLocation;
    int32_t recordCounter = 0;
    CString exportTables;
    CString importTables;
    int32_t runMode = 1;
    CMyFormDlg* page = nullptr;
};
