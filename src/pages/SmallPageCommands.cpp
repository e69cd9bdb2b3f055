// The small page commands: the page reset (2), the commands that take down a connection
// or device binding that the application state holds (FTP 114, CFReader 140, the
// text-protocol RFID socket 149, SMTP 163, POP3 168, ACG 191, the server links 299),
// keeping the device active (138), closing the popup message (255), stopping a device
// discovery (578) and the two codes that do nothing (530, 545); and three routines other
// parts call: the sum of a Table column, a variable as SQL text and the error texts of
// the serial RFID reader protocol.
#include "pages/PageCommands.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "pages/PageCommandSupport.h"
#include "pages/PageScaling.h"
#include "platform/Device.h"
#include "platform/Sockets.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"

using namespace page_commands;

namespace {

AppState* StateOf(CMyFormDlg* page)
{
    return page != nullptr ? page->appState : nullptr;
}

// Closes a held connection and lets it go.
void CloseAndRelease(std::unique_ptr<HeldConnection>& connection)
{
    if (connection == nullptr)
        return;
    connection->Close();
    connection.reset();
}

// Closes a held connection that the application state keeps for later use.
void CloseAndKeep(const std::unique_ptr<HeldConnection>& connection)
{
    if (connection != nullptr)
        connection->Close();
}

}  // namespace

std::int32_t CmdResetPageControls(CMyFormDlg* page, CommandArgs)
{
    if (page != nullptr)
        ResetControlsOfPlane(*page, true, 0);
    return 0;
}

std::int32_t CmdFtpDisconnect(CMyFormDlg* page, CommandArgs)
{
    if (AppState* state = StateOf(page))
        CloseAndRelease(state->ftpSession);
    return 0;
}

std::int32_t CmdKeepDeviceActive(CMyFormDlg*, CommandArgs)
{
    platform::KeepDeviceActive();
    return 0;
}

std::int32_t CmdReaderApiClose(CMyFormDlg* page, CommandArgs)
{
    if (AppState* state = StateOf(page))
        CloseAndRelease(state->rfidReaderDll);
    return 0;
}

std::int32_t CmdRfidTextDisconnect(CMyFormDlg* page, CommandArgs)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    if (state->rfidTextSocket != platform::kInvalidSocket) {
        platform::ShutdownSocket(state->rfidTextSocket, true);
        platform::ShutdownSocket(state->rfidTextSocket, false);
        platform::CloseSocket(state->rfidTextSocket);
    }
    state->rfidTextSocket = platform::kInvalidSocket;
    return 0;
}

std::int32_t CmdSmtpDisconnect(CMyFormDlg* page, CommandArgs)
{
    if (AppState* state = StateOf(page))
        CloseAndKeep(state->smtpClient);
    return 0;
}

std::int32_t CmdPop3Disconnect(CMyFormDlg* page, CommandArgs)
{
    if (AppState* state = StateOf(page))
        CloseAndKeep(state->pop3Client);
    return 0;
}

std::int32_t CmdReaderAcgClose(CMyFormDlg* page, CommandArgs)
{
    if (AppState* state = StateOf(page))
        CloseAndRelease(state->rfidReaderAcgDll);
    return 0;
}

std::int32_t CmdCloseServerConnections(CMyFormDlg* page, CommandArgs)
{
    // The links close; the pool stays with the application state for later use.
    if (AppState* state = StateOf(page))
        CloseAndKeep(state->serverLinks);
    return 0;
}

std::int32_t CmdStopDeviceDiscovery(CMyFormDlg* page, CommandArgs args)
{
    if (AppState* state = StateOf(page))
        state->deviceDiscoveryStop = 1;
    if (args.context != nullptr)
        ClearError(args.context->GetErrorRecord());
    return 0;
}

std::int32_t CmdNoEffect(CMyFormDlg*, CommandArgs)
{
    return 0;
}

void ClosePopupMessage(CMyFormDlg& page, bool onlyWhenShown)
{
    AppState* state = page.appState;
    if (state == nullptr || (onlyWhenShown && !state->popup.IsRunning()))
        return;
    ui::SetForegroundWindow(page.GetSafeHwnd());
    state->popup.Close();
    HideTaskBar(page);
    ui::SetForegroundWindow(page.GetSafeHwnd());
}

std::int32_t CmdClosePopupMessage(CMyFormDlg* page, CommandArgs, const CommandCall& call)
{
    if (page != nullptr)
        ClosePopupMessage(*page, call.number != 0);
    return 0;
}

std::vector<CString> CMyFormDlg::GetTableColumnCells(int controlNumber, int column)
{
    std::vector<CString> cells;
    WithControls([&] {
        ControlContainer* controls = Controls();
        if (controls == nullptr)
            return;
        for (const auto& table : controls->ControlsOfType(static_cast<int32_t>(ControlType::Table))) {
            if (table->id != controlNumber)
                continue;
            std::vector<CString> own = table->GetColumnCells(column);
            cells.insert(cells.end(), own.begin(), own.end());
        }
    });
    return cells;
}

double SumTableColumn(CMyFormDlg& page, const CString& tableId, int32_t column)
{
    double sum = 0;
    for (const CString& cell : page.GetTableColumnCells(StringToInt(tableId), column))
        sum += StringToDouble(cell);
    return sum;
}

CString VariableAsSqlText(CMyFormDlg& page, const CString& indexText, bool localFlag, bool contextFlag,
                          ExecutionContext* context)
{
    const int index = StringToInt(indexText);
    const VariableTable* table = nullptr;
    if (contextFlag)
        table = context != nullptr ? &context->TemporaryVariables() : nullptr;
    else if (localFlag)
        table = &page.localVariables;
    else if (context != nullptr && context->GetGlobalVariables() != nullptr)
        table = context->GetGlobalVariables();
    else
        table = page.GetApplicationVariables();
    if (table == nullptr || index < 0 || index >= table->GetSize())
        return CString();
    CString value = table->GetValue(index);
    if (table->GetFlag(index) != kVariableText)
        return value;
    // A quote inside the text is doubled, so that the value stays one SQL literal.
    // differs: sql-apostrophes-doubled
    value.Replace(CString(u"'"), CString(u"''"));
    return u"'" + value + u"'";
}

CString GetRfidReaderErrorText(CMyFormDlg*, int32_t code)
{
    switch (code) {
    case 0x01: return u"Non-Contiguous Read Failed";
    case 0x02: return u"Non-Contiguous Write Failed";
    case 0x03: return u"Non-Contiguous Configuration Invalid";
    case 0x04: return u"Fill Operation Failed";
    case 0x05: return u"Read Data Failed";
    case 0x06: return u"Write Data Failed";
    case 0x07: return u"Tag Search Operation Failed";
    case 0x21: return u"Syntax Error";
    case 0x23: return u"Unsupported Tag Type, Unsupported RF Command";
    case 0x27: return u"Memory Lock Not Complete, Memory may be Locked";
    case 0x30: return u"Internal Error, Buffer Overflow";
    case 0x31: return u"Invalid Controller Type";
    case 0x32: return u"Invalid Programming Address";
    case 0x33: return u"Invalid CRC Value";
    case 0x34: return u"Invalid Version for this Configuration";
    case 0x35: return u"Invalid Reset";
    case 0x36: return u"Configuration Not Written";
    case 0x37: return u"Configuration Not Read";
    default: return u"Unknown Error";
    }
}
