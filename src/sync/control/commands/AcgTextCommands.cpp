// The ACG reader text commands: list the tags in the field (193), select one tag or the
// next one (194), send any command text (197) and take the next answer line (198), over
// the ACG binding that the reader's open command keeps in the application state. After a
// failure the references keep their earlier values.
#include "sync/control/commands/LocalCommands.h"

#include "devices/rfid/cfreader/CfReaderAnswers.h"
#include "devices/rfid/cfreader/CfReaderBinding.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "sync/control/commands/SyncCommandSupport.h"

using namespace sync_commands;

namespace {

// The parameter buffer of "multiselect" holds this many characters and its zero byte.
constexpr int kLongestTagId = 511;

const char16_t* const kNotConnected = u"Not connected!";
const char16_t* const kSendFailed = u"Error sending command!";
const char16_t* const kReceiveFailed = u"Error receiving answer!";
const char16_t* const kExecuting = u"Error executing command!\r\n";

// The open ACG reader's binding, or null with "Not connected!" reported at `location`.
rfid::RfidReaderAcgDll* Reader(const CommandFields& fields, const char16_t* location)
{
    AppState* state = fields.Page().appState;
    rfid::RfidReaderAcgDll* reader = state != nullptr ? rfid::AcgReaderOf(*state) : nullptr;
    if (reader == nullptr)
        fields.Fail(-912, kNotConnected, location);
    return reader;
}

// Empties the receive buffer and sends; false with -913 reported.
bool Send(rfid::RfidReaderAcgDll& reader, const CommandFields& fields, const CString& command,
          const CString& parameters, const char16_t* location)
{
    if (!reader.Fits(command) || !reader.Fits(parameters)) {
        // differs: reader-values-refused
        fields.Fail(-913, CString(kSendFailed) + u"\r\nThe text is too long.", location);
        return false;
    }
    reader.EmptyCommRcvBuffer();
    if (reader.Send(command, parameters) != rfid::CfExchange::Answered) {
        fields.Fail(-913, kSendFailed, location);
        return false;
    }
    return true;
}

// The next answer line; false with -914 reported.
bool Receive(rfid::RfidReaderAcgDll& reader, const CommandFields& fields, CString& answer, const char16_t* location)
{
    if (reader.Receive(answer) != rfid::CfExchange::Answered) {
        fields.Fail(-914, kReceiveFailed, location);
        return false;
    }
    return true;
}

}  // namespace

int32_t CmdAcgListTags(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    rfid::RfidReaderAcgDll* reader = Reader(fields, u"1.741");
    if (reader == nullptr)
        return 0;
    const CString separator = fields.Separator(3);
    if (!Send(*reader, fields, u"multilist", CString(), u"1.742"))
        return 0;
    rfid::MultilistListing listing;
    do {
        CString line;
        if (!Receive(*reader, fields, line, u"1.743"))
            return 0;
        listing.Take(line);
    } while (!listing.Complete());
    fields.Store(1, listing.List(separator), true);
    fields.Store(2, IntToString(listing.Count()), false);
    fields.Succeed();
    return 0;
}

int32_t CmdAcgSelectTag(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    rfid::RfidReaderAcgDll* reader = Reader(fields, u"1.744");
    if (reader == nullptr)
        return 0;
    const CString tagId = fields.Text(1);
    CString answer;
    if (tagId.IsEmpty()) {
        if (!Send(*reader, fields, u"select", CString(), u"1.745") || !Receive(*reader, fields, answer, u"1.746"))
            return 0;
        if (rfid::IsCfFailureAnswer(answer, true)) {
            fields.Fail(-915, kExecuting + answer, u"1.747");
            return 0;
        }
        fields.Store(2, answer, true);
        fields.Succeed();
        return 0;
    }
    if (tagId.GetLength() > kLongestTagId) {
        // differs: reader-values-refused
        fields.Fail(-913, CString(kSendFailed) + u"\r\nThe tag id is longer than " + IntToString(kLongestTagId) +
                              u" characters.",
                    u"1.748");
        return 0;
    }
    if (!Send(*reader, fields, u"multiselect", tagId, u"1.748") || !Receive(*reader, fields, answer, u"1.749"))
        return 0;
    if (answer != tagId) {
        fields.Fail(-915, kExecuting + answer, u"1.750");
        return 0;
    }
    fields.Succeed();
    return 0;
}

int32_t CmdAcgSendCommand(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    rfid::RfidReaderAcgDll* reader = Reader(fields, u"1.763");
    if (reader == nullptr)
        return 0;
    if (Send(*reader, fields, fields.Text(1), fields.Text(2), u"1.764"))
        fields.Succeed();
    return 0;
}

int32_t CmdAcgReceiveAnswer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    rfid::RfidReaderAcgDll* reader = Reader(fields, u"1.765");
    if (reader == nullptr)
        return 0;
    CString answer;
    if (!Receive(*reader, fields, answer, u"1.766"))
        return 0;
    fields.Store(1, answer, true);
    fields.Succeed();
    return 0;
}
