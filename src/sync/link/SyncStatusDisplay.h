// What a synchronisation client shows while it works: two status lines and a progress
// bar on the progress window its caller supplies, every text taken from the
// communication message table of the application state. A text shown as an error also
// becomes the last error text and, when asked for, goes into a message box. The link
// channel shows its modem-dialling texts here; the client's requests show the rest.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

class MessageTables;

namespace synclink {

// Identifiers of the status lines in the communication-client dialog.
constexpr int kStatusLine1Control = 1000;
constexpr int kStatusLine2Control = 1001;

// Indexes of the communication messages that the link channel itself shows.
enum CommMessage : unsigned {
    kMsgInvalidPhoneNumber = 14,  // "Invalid phone number!"
    kMsgPhoneBusy = 15,           // "Phone busy!"
    kMsgTimeOutCalling = 16,      // "TimeOut calling " + phone number
    kMsgErrorWritingToPort = 17,  // "Error writing to port " + port number
};

// Used by the thread of its owner only (as a rule the UI thread).
class SyncStatusDisplay {
public:
    // The windows are not owned and may be null; the message table must outlive the
    // display. Empties both status lines and sets the bar's range to 0 to 100.
    SyncStatusDisplay(const MessageTables& messages, ui::HWND progressWindow, ui::HWND progressBar,
                      bool showErrors, int statusControl1 = kStatusLine1Control,
                      int statusControl2 = kStatusLine2Control);

    // Shows the text on status line 1 or 2 (any other line shows nothing) and repaints
    // the window at once. As an error the text also becomes the last error text, after
    // a message box with an OK button when errors are shown.
    void ShowStatus(int line, const CString& text, bool asError);
    // Entry n of the communication message table; empty for n above 59.
    CString GetMessage(unsigned n) const;
    // Sets the progress bar (0 to 100) and repaints the progress window.
    void SetProgress(int position);

    const CString& LastError() const { return m_lastError; }
    void ClearLastError() { m_lastError.Empty(); }

private:
    const MessageTables& m_messages;
    ui::HWND m_window;
    ui::HWND m_bar;
    bool m_showErrors;
    int m_statusControl1;
    int m_statusControl2;
    CString m_lastError;
};

}  // namespace synclink
