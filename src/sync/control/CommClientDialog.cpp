// The communication-client dialog: its window (dialog 152), the start timer and the
// runners that build one sync client for one command.
#include "sync/control/CommClientDialog.h"

#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Static.h"
#include "platform/ui/Window.h"
#include "sync/link/SyncClient.h"

namespace {

// Runs one named command through a sync client that lives only for that run. The position of a
// name in this table is the case number in Dispatch, so the two must keep the same order. A shown
// run goes through the modal loop: OnInitDialog sets a timer, its message reaches OnTimer, and
// Dispatch's result ends the dialog. A hidden run calls Dispatch directly. Either way the
// parameters supply both inputs and output targets, and the client's last message is kept in the
// dialog object.
constexpr const char16_t* kCommandNames[] = {u"SINCRONIZE", u"ONLINEREQUEST", u"SENDFILE",
                                             u"GETFILE",    u"LISTFILES",     u"PRINTPDF",
                                             u"PING",       u"GET_SERVER_INFO", u"HTTP_REQUEST"};

// Builds the window layout in code; the control ids are the same constants that Dispatch hands to
// the client, which is how the client finds the status lines and the bar.
ui::DialogTemplate CommClientTemplate()
{
    ui::DialogTemplate dialog;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_CENTER;
    dialog.cx = 90;
    dialog.cy = 80;
    dialog.caption = u"QRV_COM_CLIENT";
    dialog.fontName = u"Courier New";
    dialog.pointSize = 12;
    dialog.items.push_back({u"STATIC", u"", CommClientDialog::kStatusLine1, ui::WS_VISIBLE | ui::SS_LEFT, 1, 2, 88, 18});
    dialog.items.push_back(
        {u"STATIC", u"", CommClientDialog::kStatusLine2, ui::WS_VISIBLE | ui::SS_LEFT, 1, 23, 88, 22});
    // Hidden until the client shows it while data move.
    dialog.items.push_back(
        {u"msctls_progress32", u"", CommClientDialog::kProgressBar, ui::WS_BORDER | ui::PBS_SMOOTH, 1, 55, 88, 18});
    return dialog;
}

}  // namespace

CommClientDialog::CommClientDialog(AppState& state, const CString& command, CommClientParameters parameters,
                                   ui::HWND parent)
    : ui::Dialog(CommClientTemplate(), parent), m_state(state), m_command(command),
      m_parameters(std::move(parameters))
{
    // The lookup in Dispatch compares with upper-case names, so "ping" and "PING" select the same
    // command.
    m_command.MakeUpper();
}

int32_t CommClientDialog::RunCommand()
{
    // DoModal returns the value given to EndDialog, so both branches yield Dispatch's result when
    // the command runs.
    if (m_parameters.show)
        return static_cast<int32_t>(DoModal());
    return Dispatch();
}

ui::BOOL CommClientDialog::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    // Dispatch holds the thread until the command is over; starting it from a timer lets
    // initialisation return and the modal loop begin first.
    if (m_parameters.show)
        m_timer = ui::SetTimer(GetSafeHwnd(), kStartTimer, kStartDelayMs);
    else
        OnTimer(kStartTimer);
    return 1;
}

ui::LRESULT CommClientDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Other messages, including timers with another id, go on to the base class.
    if (message == ui::WM_TIMER && wParam == kStartTimer) {
        OnTimer(wParam);
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CommClientDialog::OnTimer(ui::UINT_PTR /*id*/)
{
    // A window timer repeats until it is killed. Stopping it before the command keeps a later tick
    // from starting the command a second time if messages are processed meanwhile.
    ui::KillTimer(GetSafeHwnd(), m_timer);
    EndDialog(Dispatch());
}

int32_t CommClientDialog::Dispatch()
{
    int index = -1;
    for (int i = 0; i < static_cast<int>(std::size(kCommandNames)); ++i) {
        if (m_command == kCommandNames[i]) {
            index = i;
            break;
        }
    }
    // An unknown name leaves before a client is built, so m_message is not touched.
    if (index < 0)
        return -1;

    const CommClientParameters& p = m_parameters;
    synclink::SyncClientSettings settings = sync_control::ClientSettings(p);
    // Index 1 is ONLINEREQUEST, the one command that leaves both exchange folders at the settings'
    // defaults.
    if (index != 1) {
        settings.incomingFolder = p.incomingFolder;
        settings.outgoingFolder = p.outgoingFolder;
    }
    settings.statusControl1 = kStatusLine1;
    settings.statusControl2 = kStatusLine2;
    settings.showErrors = p.messageBoxes;
    // A hidden run has no window, so the progress fields keep their defaults.
    if (p.show && GetSafeHwnd() != ui::HWND()) {
        settings.progressWindow = GetSafeHwnd();
        settings.progressBar = GetDlgItem(kProgressBar);
    }
    settings.extraIdentification = p.extraIdentification;

    synclink::SyncClient client(m_state, settings);
    // These locals take the place of output pointers that are null: the client then writes to a
    // real variable whose value is dropped on return. Cases 7 and 8 declare their own in the same
    // way.
    CString unusedText;
    int unusedNumber = 0;
    bool unusedFlag = false;
    int result = -1;
    switch (index) {
    case 0:
        result = client.Synchronize(p.synchronizeValue);
        break;
    case 1:
        result = client.OnlineRequest(p.online[0], p.online[1], p.online[2], p.online[3], p.online[4]);
        break;
    case 2:
        result = client.SendFile(p.fileName1, p.fileName2, p.fileMode, p.fileFlag);
        break;
    case 3:
        result = client.GetFile(p.fileName1, p.fileName2, p.fileMode, p.fileFlag);
        break;
    case 4:
        result = client.ListFiles(p.listPath, p.listFlag, p.listOutput ? *p.listOutput : unusedText,
                                  p.countOutput ? *p.countOutput : unusedNumber);
        break;
    case 5:
        // pdfText2 is passed ahead of pdfFile, the reverse of their order in the parameter
        // structure.
        result = client.PrintPdf(p.pdfText2, p.pdfFile, p.pdfValue);
        break;
    case 6:
        result = client.Ping(p.pingOutput ? *p.pingOutput : unusedFlag);
        break;
    // The braces are needed because C++ forbids a jump to a later case label past initialised
    // locals in the same scope.
    case 7: {
        CString t1, t3, t4;
        int number = 0;
        result = client.GetServerInfo(p.infoText1 ? *p.infoText1 : t1, p.infoText3 ? *p.infoText3 : t3,
                                      p.infoText4 ? *p.infoText4 : t4, p.infoNumber ? *p.infoNumber : number);
        break;
    }
    // Only index 8, HTTP_REQUEST, gets here, since negative indexes returned earlier; a name added
    // to the table without its own case would also run as an HTTP request.
    default: {
        CString body, headers, statusText;
        int status = 0;
        result = client.HttpRequest(p.httpServer, p.httpObject, p.httpPort, p.httpUser, p.httpPassword,
                                    p.httpMethod, p.httpHeaders, p.httpBody, p.httpEncoding,
                                    p.httpSecure ? 1 : 0, p.httpTimeout,
                                    p.httpAnswerBody ? *p.httpAnswerBody : body,
                                    p.httpAnswerHeaders ? *p.httpAnswerHeaders : headers,
                                    p.httpStatus ? *p.httpStatus : status,
                                    p.httpStatusText ? *p.httpStatusText : statusText);
        break;
    }
    }
    // The message is taken while the client still exists; it is destroyed when this method
    // returns, and Message() is read afterwards.
    m_message = client.LastError();
    return result;
}

namespace sync_control {

// Several fields change name on the way: terminalCode becomes terminalNumber, identification
// becomes deviceDescriptor and makerPassword becomes password.
synclink::SyncClientSettings ClientSettings(const CommClientParameters& p)
{
    synclink::SyncClientSettings settings;
    settings.kind = p.linkKind;
    settings.port = p.port;
    settings.server = p.server;
    settings.phoneNumber = p.phone;
    settings.timeout = p.timeout;
    settings.tries = p.tries;
    settings.wait = p.wait;
    settings.baudRate = p.baudRate;
    settings.parity = p.parity;
    settings.dataBits = p.dataBits;
    settings.stopBits = p.stopBits;
    settings.clientId = p.clientId;
    settings.terminalNumber = p.terminalCode;
    settings.deviceDescriptor = p.identification;
    settings.terminalId = p.terminalId;
    settings.password = p.makerPassword;
    settings.cipher = p.cipher;
    return settings;
}

}  // namespace sync_control
