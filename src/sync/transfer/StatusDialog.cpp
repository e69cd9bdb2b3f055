// The status window of a table synchronisation (dialog 136, "Synchronization"): two
// status lines, a one-second timer whose first tick runs the synchronisation and closes
// the window; the run without a window; and the file synchronisation run, step by step.
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Static.h"
#include "runtime/AppState.h"
#include "runtime/TextLimits.h"
#include "sync/transfer/OnlineSynchronization.h"
#include "sync/transfer/SynchronizationDialog.h"
#include "sync/transfer/TransferFile.h"

namespace {

ui::DialogTemplate StatusTemplate()
{
    ui::DialogTemplate dialog;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_CENTER;
    dialog.cx = 108;
    dialog.cy = 92;
    dialog.caption = u"Synchronization";
    dialog.fontName = u"System";
    dialog.pointSize = 8;
    dialog.items.push_back({u"STATIC", u"Synchronization", ui::IDC_STATIC, ui::WS_VISIBLE | ui::SS_CENTER, 1, 0, 106, 15});
    dialog.items.push_back(
        {u"STATIC", u"Status 1", SynchronizationDialog::kStatusLine1, ui::WS_VISIBLE | ui::SS_LEFT, 1, 27, 106, 15});
    dialog.items.push_back(
        {u"STATIC", u"Status 2", SynchronizationDialog::kStatusLine2, ui::WS_VISIBLE | ui::SS_LEFT, 1, 52, 106, 15});
    return dialog;
}

}  // namespace

SynchronizationDialog::SynchronizationDialog(void* /*parent*/) : ui::Dialog(StatusTemplate()) {}

void SynchronizationDialog::SetFailure(int32_t code, const CString& message, const CString& location)
{
    errorCode = code;
    errorMessage = message;
    errorLocation = location;
}

int32_t SynchronizationDialog::RunWithoutDialog(const CString& prefix, const CString& exchange)
{
    projectPrefix = prefix;
    exchangeText = exchange;
    if (silent) {
        ClearFailure();
        RunMode();
        return 0;
    }
    m_ran = false;
    const intptr_t result = DoModal();
    if (!m_ran) {
        // The window could not be made: the run goes on without it rather than end as a
        // success that never ran.
        // differs: status-window-run-without-window
        ClearFailure();
        RunMode();
    }
    return static_cast<int32_t>(result);
}

ui::BOOL SynchronizationDialog::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    ClearFailure();
    SetDlgItemText(kStatusLine1, CString());
    SetDlgItemText(kStatusLine2, CString());
    ui::UpdateWindow(GetSafeHwnd());
    timerId = ui::SetTimer(GetSafeHwnd(), kRunTimer, kRunDelayMs);
    return 1;
}

ui::LRESULT SynchronizationDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_TIMER && wParam == kRunTimer) {
        OnTimer(wParam);
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

void SynchronizationDialog::OnTimer(ui::UINT_PTR /*id*/)
{
    ui::KillTimer(GetSafeHwnd(), timerId);
    RunMode();
    EndDialog(0);
}

void SynchronizationDialog::RunMode()
{
    m_ran = true;
    // The run owns what it evaluates (the tables' filters): a value refused there, in the
    // status window's timer too, ends the run before the statement or file line that
    // would hold it, and is the run's failure. Inside a command the refusal goes on to
    // the action. A half-written parameter file goes either way, as after any failure of
    // the steps.
    const auto dropParameterFile = [this] {
        if (runMode != 2)
            DeleteParameterFile();
    };
    try {
        RunRefusable(
            [this] {
                if (runMode == 2)
                    RunOnlineSynchronization(projectPrefix);
                else
                    RunFileSynchronization(projectPrefix, exchangeText);
                return 0;
            },
            [&](const ValueRefusal& refusal) {
                dropParameterFile();
                SetFailure(refusal.code, refusal.message, refusal.location);
                return 0;
            });
    } catch (const ValueRefused&) {
        dropParameterFile();
        throw;
    }
}

void SynchronizationDialog::RunOnlineSynchronization(const CString& prefix)
{
    sync_transfer::RunOnlineSynchronization(*this, prefix);
}

void SynchronizationDialog::ShowStatus(int line, const CString& text)
{
    if (silent || GetSafeHwnd() == ui::HWND())
        return;
    SetDlgItemText(line == 1 ? kStatusLine1 : kStatusLine2, text);
    ui::InvalidateRect(GetSafeHwnd(), nullptr, 1);
    ui::UpdateWindow(GetSafeHwnd());
}

void SynchronizationDialog::DeleteParameterFile()
{
    if (appState != nullptr)
        platform::DeleteFile(transfer_file::ParameterFilePath(*appState));
}

void SynchronizationDialog::RunFileSynchronization(const CString& prefix, const CString& exchange)
{
    if (appState == nullptr) {
        // differs: sync-link-texts
        SetFailure(-1, u"Synchronization without application state!", CString());
        return;
    }
    if (runMode != 3) {
        ShowStatus(1, u"Reading synchronization configuration...");
        if (!ReadSyncProfile(prefix)) {
            errorLocation = u"3.56;" + errorLocation;
            return;
        }
    }
    ShowStatus(1, u"Creating parameter file...");
    if (!CreateParameterFile()) {
        DeleteParameterFile();
        return;
    }
    recordCounter = 0;
    Tokenizer entries(exportTables, u'\x04');
    while (entries.HasMoreTokens()) {
        Tokenizer fields(entries.NextToken(), u'\x05');
        const CString table = fields.NextToken();
        const CString updateFlag = fields.NextToken();
        if (table.IsEmpty())
            continue;
        ShowStatus(1, u"Exporting " + table);
        ShowStatus(2, CString());
        if (!ExportTable(table, updateFlag)) {
            DeleteParameterFile();
            return;
        }
    }
    if (runMode != 3) {
        ShowStatus(1, u"Communication");
        ShowStatus(2, CString());
        if (!ExchangeFiles(exchange)) {
            DeleteParameterFile();
            return;
        }
    }
    if (!ImportTransferFile())
        return;
    ShowStatus(2, u"Nº of records: " + IntToString(recordCounter));
    ShowStatus(1, CString());
    ShowStatus(2, CString());
    if (!appState->folders.transferFile.IsEmpty())
        platform::DeleteFile(appState->folders.transferFile);
}
