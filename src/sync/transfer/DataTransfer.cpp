// DataTransfer: the log lines of an installation run, the synchronisation log file, the
// files it writes and deletes, and the dial-up activation around its file exchange. The
// schema synchronisation is in LocalSchema.cpp.
#include "sync/transfer/DataTransfer.h"

#include "platform/FileSystem.h"
#include "platform/WholeFile.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "foundation/Conversions.h"
#include "runtime/AppState.h"
#include "sync/control/CommClientDialog.h"
#include "sync/link/ServerLink.h"

#include <cstdio>

namespace {

// Writes the line into the list at the index, scrolls to it and repaints the dialog.
void InsertLogLine(ui::ListViewControl* list, int32_t& lineIndex, ui::Window* dialog, const CString& text)
{
    // Without a list the index does not advance and the dialog is not repainted.
    if (list == nullptr)
        return;
    // The item needs a writable character pointer, so a local copy lends its buffer; it is
    // released only after the insert message has returned.
    CString copy = text;
    ui::LVITEM item;
    item.mask = ui::LVIF_TEXT;
    item.iItem = lineIndex;
    item.pszText = copy.GetBuffer();
    list->SendMessage(ui::LVM_INSERTITEM, 0, reinterpret_cast<ui::LPARAM>(&item));
    copy.ReleaseBuffer();
    list->SendMessage(ui::LVM_ENSUREVISIBLE, static_cast<ui::WPARAM>(lineIndex), 0);
    if (dialog != nullptr)
        dialog->UpdateWindow();
    // The index is the caller's own variable, so the next line lands below this one whether it
    // comes from LogLine or from the static ActivateConnection.
    ++lineIndex;
}

// A connection manager destination, which connects on demand.
bool IsManagedDestination(const CString& name)
{
    return name.CompareNoCase(u"IID_DestNetInternet") == 0 || name.CompareNoCase(u"IID_DestNetCorp") == 0;
}

}  // namespace

DataTransfer::DataTransfer(ui::ListViewControl* logList, ui::Window* dialog) : m_logList(logList), m_dialog(dialog)
{
    // Rows already in the list are kept: with 5 rows, numbered 0 to 4, the first new line goes to
    // index 5.
    lineIndex = logList != nullptr ? logList->GetItemCount() : 0;
}

DataTransfer::~DataTransfer() = default;

ui::HWND DataTransfer::OwnerWindow() const
{
    // A null handle gives a message box without an owner.
    return m_dialog != nullptr ? m_dialog->GetSafeHwnd() : ui::HWND();
}

void DataTransfer::Show(const CString& text) const
{
    ui::MessageBox(OwnerWindow(), text, CString(), ui::MB_OK);
}

void DataTransfer::LogLine(const CString& text)
{
    InsertLogLine(m_logList, lineIndex, m_dialog, text);
}

void DataTransfer::AppendSyncLog(const CString& text)
{
    if (appState != nullptr)
        AppendToSyncLog(*appState, text);
}

bool DataTransfer::WriteTextFile(const CString& path, const CString& text)
{
    // Without an application state the text is written as single bytes.
    const bool unicode = appState != nullptr && appState->unicodeIni;
    std::string bytes;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Low byte first: U+20AC becomes AC 20 with the flag set, but only AC without it, so
        // characters above 0xFF do not survive the single-byte form.
        bytes += static_cast<char>(text[i] & 0xFF);
        if (unicode)
            bytes += static_cast<char>((text[i] >> 8) & 0xFF);
    }
    // The old file stays as it was unless the whole text reached the new one.
    return platform::WriteWholeFile(path, bytes.data(), bytes.size());
}

bool DataTransfer::ActivateConnection(ui::ListViewControl* logList, int32_t& lineIndex, ui::Window* dialog,
                                      platform::dialup::ConnectionHandle& connection, const CString& name,
                                      const CString& phone, const CString& user, const CString& password)
{
    namespace dialup = platform::dialup;
    // Success here means that nothing had to be dialled; the connection handle is left untouched.
    if (name.IsEmpty() || IsManagedDestination(name))
        return true;
    InsertLogLine(logList, lineIndex, dialog, u"Connecting to: " + name);
    dialup::DialParameters parameters;
    parameters.entryName = name;
    parameters.phoneNumber = phone;
    parameters.userName = user;
    parameters.password = password;
    // Cleared before dialling, so that a nonzero value after a failure can only be a handle which
    // the dial itself left behind.
    connection = 0;
    // A field cut to its record length could dial another entry or number: refused.
    // differs: dial-failure-hangs-up
    const bool fits = name.GetLength() <= dialup::kMaxEntryName && phone.GetLength() <= dialup::kMaxPhoneNumber &&
                      user.GetLength() <= dialup::kMaxUserName && password.GetLength() <= dialup::kMaxPassword;
    // The order matters: when a field is too long, Dial is not called, the handle stays 0 and the
    // hang-up below is skipped.
    if (!fits || dialup::Dial(parameters, connection) != dialup::kSuccess) {
        // A failed dial can still leave a handle open, and it would keep the port occupied until
        // it is hung up.
        if (connection != 0)
            dialup::HangUp(connection);
        connection = 0;
        InsertLogLine(logList, lineIndex, dialog, u"Error connecting to: " + name);
        ui::MessageBox(dialog != nullptr ? dialog->GetSafeHwnd() : ui::HWND(), u"Error connecting to: " + name,
                       CString(), ui::MB_OK);
        return false;
    }
    InsertLogLine(logList, lineIndex, dialog, u"Connected to: " + name);
    return true;
}

bool DataTransfer::DeactivateConnection(platform::dialup::ConnectionHandle& connection, const CString& name)
{
    // The same test as in ActivateConnection, so a connection that was not dialled there is not
    // hung up here.
    if (name.IsEmpty() || IsManagedDestination(name))
        return true;
    return platform::dialup::HangUp(connection) == platform::dialup::kSuccess;
}

// Prepares the outgoing folder, dials if needed, runs the client dialog and hangs up; appState and
// profile must be set before the call.
bool DataTransfer::TransferFiles(const CString& exchange)
{
    LogLine(u"Transferring files...");
    const CString receive = profile.receive ? u"1" : u"0";
    const CString working = appState->folders.workingFolder;
    // Leaves an empty project.sinc in ToPC; the result is not checked, so the exchange goes on
    // even if the file could not be written.
    WriteTextFile(working + u"\\ToPC\\project.sinc", CString());
    const bool tcp = profile.linkKind == u"3";
    // A failed dial has already been logged, shown and hung up by ActivateConnection, so returning
    // is enough.
    if (tcp && !ActivateConnection(m_logList, lineIndex, m_dialog, rasConnection, profile.connection, profile.phone,
                                   profile.user, profile.password))
        return false;

    CommClientParameters p = sync_control::ProfileParameters(profile, *appState);
    p.clientId = u"QC40";
    p.messageBoxes = true;
    // The receive flag chosen above arrives as the number 1 or 0.
    p.synchronizeValue = StringToInt(receive);
    p.show = true;
    p.extraIdentification = exchange;
    int32_t result = -1;
    {
        // The inner block destroys the dialog before the line is hung up; the parameters are moved
        // into it and must not be used afterwards.
        CommClientDialog dialog(*appState, u"Sincronize", std::move(p));
        result = dialog.RunCommand();
    }
    // Runs after a failed exchange as well, so the line does not stay open; a failed hang-up does
    // not change the result.
    if (tcp)
        DeactivateConnection(rasConnection, profile.connection);
    // The client reports success as 0; any other value counts as failure.
    return result == 0;
}

bool DataTransfer::DeleteSynchronizedFiles()
{
    LogLine(u"Deleting synchronized files!");
    if (appState != nullptr) {
        // An empty path means there is no such file to delete; the two files are handled
        // independently.
        if (!appState->folders.transferFile.IsEmpty())
            platform::DeleteFile(appState->folders.transferFile);
        if (!appState->folders.transferPackageFile.IsEmpty())
            platform::DeleteFile(appState->folders.transferPackageFile);
    }
    return true;
}
