// The holder of one synchronisation step: the application state, the communication
// profile with its dial-up state, the project prefix, the table lists, the counters, the
// control characters of the transfer files and the error fields through which every
// step reports. Commands build one, run one action or request on it and read its error,
// or run a table synchronisation in it: it is also the status window "Synchronization"
// (dialog 136) whose one-second timer runs the synchronisation (StatusDialog.cpp).
// The operations of the profile, the dial-up and the actions are in src/sync/control.
#pragma once

#include "platform/CString.h"
#include "platform/DialUp.h"
#include "platform/ui/Dialog.h"
#include "sync/control/CommunicationProfile.h"
#include "sync/transfer/OnlineTableLink.h"

#include <array>
#include <cstdint>

class AppState;
class CMyFormDlg;
class Query;

class SynchronizationDialog : public ui::Dialog {
public:
    static constexpr int kResourceId = 136;
    static constexpr int kStatusLine1 = 1044;
    static constexpr int kStatusLine2 = 1045;
    static constexpr unsigned kRunTimer = 2;
    static constexpr unsigned kRunDelayMs = 1000;

    // Builds the object without a window; every caller passes no parent.
    explicit SynchronizationDialog(void* parent = nullptr);
    ~SynchronizationDialog() override = default;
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

    // ---- Table synchronisation (StatusDialog.cpp) --------------------------------------------
    // Stores the prefix and the exchange text, then runs the run mode's synchronisation:
    // silent at once (error fields cleared first, result 0), otherwise in the modal status
    // window, whose timer starts the run a second after it opened (the loop's result).
    // The outcome is in the error fields.
    int32_t RunWithoutDialog(const CString& prefix, const CString& exchange);
    // The file run: profile, parameter file, exports, file exchange, import.
    void RunFileSynchronization(const CString& prefix, const CString& exchange);
    // The online run (run mode 2): OnlineSynchronization.h.
    void RunOnlineSynchronization(const CString& prefix);
    // Deletes the parameter file of the run; a missing file is no error.
    void DeleteParameterFile();
    // Writes the text into status line 1 or 2 and repaints, unless silent or windowless.
    void ShowStatus(int line, const CString& text);

    // ---- Transfer files (TransferExport.cpp, TransferImport.cpp, TransferParameterFile.cpp)
    // Appends the table's unsent rows behind its table record to the outgoing transfer
    // file and marks them sent. 1, or 0 with the error fields set.
    int ExportTable(const CString& table, const CString& updateFlag);
    // Applies the incoming transfer file inside one savepoint. 1 (also without a file),
    // or 0 with the error fields set; the record counter holds the records applied.
    int ImportTransferFile();
    // Writes the driver-project file and the parameter file of the import table list.
    bool CreateParameterFile();

    // ---- File exchange (FileExchange.cpp) ----------------------------------------------------
    // Runs "SINCRONIZE" through the communication client, then distributes the received
    // files. 1, or 0 with the error fields set.
    int ExchangeFiles(const CString& exchange);
    // Moves the received files of \ToPDA\ where their names or the routing table say;
    // failures are shown in message boxes. 1 when every file went where it belongs.
    int MoveReceivedFiles();
    int MoveRoutedFiles();

    // ---- Online run (OnlineSynchronization.cpp, OnlineExport.cpp, OnlineImport.cpp) -----------
    // The tables of the online run, each through a connection of the application state's
    // server pool: one table each; 1 on success (also with nothing to do), 0 with the error fields set.
    int ExportTableOnline(const CString& table, bool update, const OnlineTableLink& link);
    int ImportTableOnline(const CString& table, bool clear, const CString& filterVersion, const CString& filter,
                          const OnlineTableLink& link);
    // Runs one statement on a pool slot: the empty text on success, else the reason.
    CString ExecuteRemoteSql(int32_t slot, const CString& statement);

    // ---- Error fields -------------------------------------------------------------------------
    void SetFailure(int32_t code, const CString& message, const CString& location);
    void ClearFailure() { SetFailure(0, CString(), CString()); }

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

protected:
    ui::BOOL OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT_PTR id);

private:
    void RunMode();
};
