// Runs exactly one named command of the synchronisation client (a synchronisation, a file
// sent, fetched or listed, a PDF printed on the server, a ping, the server information, an
// HTTP request or an online request) and returns its result: shown as the small window
// "QRV_COM_CLIENT" (dialog 152: two status lines and a progress bar that the client
// fills, the command started by a timer a quarter of a second after the window opened),
// or hidden, when no window is created at all.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

class AppState;
class SynchronizationDialog;
struct CommunicationProfile;

namespace synclink {
struct SyncClientSettings;
}

// Everything the client needs, in the order the callers fill it. Outputs point at the
// caller's variables (null when the command does not use them).
struct CommClientParameters {
    int linkKind = 0;
    int port = 0;
    CString server;
    CString phone;
    int timeout = 0;
    int tries = 0;
    int wait = 0;
    int baudRate = 0;
    CString parity;
    int dataBits = 0;
    int stopBits = 0;
    CString address = u"X";
    CString incomingFolder;
    CString outgoingFolder;
    CString clientId;
    int terminalCode = 0;
    CString identification;
    CString terminalId;  // QRV-CBD
    bool messageBoxes = false;
    int synchronizeValue = 0;
    bool show = false;
    CString makerPassword;  // plain: a secret
    bool cipher = false;
    CString online[5];
    CString fileName1;
    CString fileName2;
    int fileMode = 0;
    bool fileFlag = false;
    CString listPath;
    bool listFlag = false;
    CString* listOutput = nullptr;
    int* countOutput = nullptr;
    CString pdfFile;
    CString pdfText2;
    int pdfValue = 0;
    bool* pingOutput = nullptr;
    CString* infoText1 = nullptr;
    CString* infoText3 = nullptr;
    CString* infoText4 = nullptr;
    int* infoNumber = nullptr;
    CString httpServer;
    CString httpObject;
    int httpPort = 0;
    CString httpUser;
    CString httpPassword;  // a credential
    CString httpMethod;
    CString httpHeaders;
    CString httpBody;
    int httpEncoding = 0;
    bool httpSecure = false;
    int httpTimeout = 0;
    CString* httpAnswerBody = nullptr;
    CString* httpAnswerHeaders = nullptr;
    int* httpStatus = nullptr;
    CString* httpStatusText = nullptr;
    CString extraIdentification;
};

class CommClientDialog : public ui::Dialog {
public:
    static constexpr int kResourceId = 152;
    static constexpr int kStatusLine1 = 1000;
    static constexpr int kStatusLine2 = 1001;
    static constexpr int kProgressBar = 5;
    static constexpr unsigned kStartTimer = 2;
    static constexpr unsigned kStartDelayMs = 250;

    CommClientDialog(AppState& state, const CString& command, CommClientParameters parameters,
                     ui::HWND parent = ui::HWND());

    // Shown: the modal loop's result; hidden: the runner's. -1 for an unknown command name.
    int32_t RunCommand();
    // The client's last message after the command.
    const CString& Message() const { return m_message; }
    const CString& Command() const { return m_command; }

protected:
    ui::BOOL OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT_PTR id);

private:
    int32_t Dispatch();
    AppState& m_state;
    CString m_command;
    CommClientParameters m_parameters;
    CString m_message;
    ui::UINT_PTR m_timer = 0;
};

namespace sync_control {

// The parameters that every command run for a holder gives the dialog: the holder's
// profile (numbers converted), the exchange folders and the device's identification;
// shown unless the holder is silent.
CommClientParameters CommonParameters(SynchronizationDialog& holder);

// The part of the parameters that comes from a profile (numbers converted), the exchange
// folders and the device's identification; the caller adds the client id and how the run
// shows itself.
CommClientParameters ProfileParameters(const CommunicationProfile& profile, AppState& state);

// The client's link, identification and cipher settings of the parameters; the caller adds
// the folders, status lines and the rest the run needs.
synclink::SyncClientSettings ClientSettings(const CommClientParameters& p);

}  // namespace sync_control
