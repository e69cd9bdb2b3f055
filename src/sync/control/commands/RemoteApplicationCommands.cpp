// The direct profile commands: run, end and list applications and run a shell command on
// the server's PC, and ask the server for its date and time. Each reads its MFSYN row
// itself and opens one first-version link for the one request.
#include "sync/control/commands/SyncCommands.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/link/ServerConnectionPool.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClientServices.h"

#include <array>
#include <functional>

using namespace sync_commands;

namespace {

// Turns a command's numbered fields into one request to the server and reports how it went. The
// application and shell commands give RunDirect a lambda with the request to make; RunDirect reads
// the profile, builds the link settings, runs the lambda and reports failures under the command's
// own codes. Output lands in a text owned by the command, so it can still be stored after the link
// is gone. CmdSyncProfileConnect has its own column list and asks through a connection pool. The
// commands return 0 in every case and report through Fail and Succeed. LinkSettings reads these
// columns by position.
constexpr const char16_t* kProfileColumns =
    u"SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNSRV, SYNTEL, SYNMPW, SYNENC";

// The texts that set one command's failures apart: the locations for a failed query, a missing row
// and a failed request, and the message for the last of these.
struct Locations {
    const char16_t* queryFailed;
    const char16_t* notFound;
    const char16_t* failed;
    // Begins with a colon because the result number is put directly before it: result 5 gives
    // "5:Error terminating application!", a line break and then the output.
    const char16_t* message;
};

// The link settings of the command-side profile row. The baud-rate index becomes its
// rate in bits per second, as the link opens the port at the number it is given.
synclink::ServerLinkSettings LinkSettings(const Query& query)
{
    // Each position below counts from 0 in kProfileColumns, so a column added or moved there
    // shifts the numbers here.
    synclink::ServerLinkSettings settings;
    settings.kind = StringToInt(query.GetField(0));
    settings.port = StringToInt(query.GetField(1));
    settings.baudRate = BaudRateOfIndex(StringToInt(query.GetField(2)));
    const int parity = StringToInt(query.GetField(3));
    // Only 2 and 3 choose a parity; any other number, 0 included, gives "NONE".
    settings.parity = parity == 2 ? u"EVEN" : parity == 3 ? u"ODD" : u"NONE";
    settings.dataBits = StringToInt(query.GetField(4)) == 1 ? 7 : 8;
    settings.stopBits = StringToInt(query.GetField(5));
    settings.timeout = StringToInt(query.GetField(7));
    settings.tries = StringToInt(query.GetField(8));
    settings.wait = StringToInt(query.GetField(9));
    settings.server = query.GetField(10);
    settings.phoneNumber = query.GetField(11);
    // The row holds the password scrambled under the stored-password key, so it has to be
    // unscrambled before it goes into the settings.
    settings.password = UnscrambleText(query.GetField(12), StoredPasswordKey(), true);
    settings.cipher = StringToInt(query.GetField(13)) == 1;
    return settings;
}

// Reads the command-side profile row into `query`; false with -403 (`readFailed` the
// message, followed by the query's error text when `withQueryError`) or -404 reported
// when it cannot be read or is missing.
bool ReadProfile(const CommandFields& fields, Query& query, const CString& columns, const CString& prefix,
                 const CString& number, const CString& readFailed, const char16_t* failedLocation,
                 const char16_t* missingLocation, bool withQueryError = false)
{
    // Without an app state no query is tried and the case ends as a failed read with -403. A true
    // result therefore also tells the caller that the state is set.
    const ProfileRow row = fields.Page().appState != nullptr ? SelectProfileRow(query, columns, prefix, number)
                                                             : ProfileRow::Failed;
    if (row == ProfileRow::Failed) {
        fields.Fail(-403, withQueryError ? readFailed + query.errorText : readFailed, failedLocation);
        return false;
    }
    if (row == ProfileRow::Missing) {
        fields.Fail(-404, u"Synchronization configuration not found on the data base!", missingLocation);
        return false;
    }
    return true;
}

using LinkCall = std::function<int(synclink::ServerLink&, const synclink::ServerLinkSettings&, int, const CString&,
                                   CString&)>;

// Reads the profile, runs the call on a link made for it; true with the output on success.
bool RunDirect(const CommandFields& fields, const CString& number, const CString& prefix, const Locations& codes,
               const LinkCall& call, CString& out)
{
    AppState* state = fields.Page().appState;
    // The null database is not queried: ReadProfile looks at the state first and gives up without
    // it.
    Query query(state != nullptr ? state->projectDatabase : nullptr);
    if (!ReadProfile(fields, query, kProfileColumns, prefix, number, u"Error reading synchronization configuration!",
                     codes.queryFailed, codes.notFound))
        return false;
    // Made only after the profile was read, so a missing profile ends without a link; as a local
    // it lasts for this one request.
    synclink::ServerLink link;
    // The state is used without a check because ReadProfile has returned false by now if it is
    // null.
    const int result = call(link, LinkSettings(query), StringToInt(state->terminalCode), state->IdentificationText(),
                            out);
    // This result has an error number, text and location of its own, so it is picked out before
    // the general -206 below.
    if (result == synclink::kAnswerPastCap) {
        fields.Fail(kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
        return false;
    }
    if (result != 0) {
        // On failure the output serves as the detail of the message: whatever the call put into it
        // follows the fixed text.
        fields.Fail(-206, IntToString(result) + codes.message + out, codes.failed);
        return false;
    }
    return true;
}

}  // namespace

// Takes the profile from field 1, the application and its arguments from 2 and 3, the wait flag
// from 4, a number handed on to the link from 5 and the prefix from 7; field 6 receives the
// output. The inputs are evaluated before the profile is read, so this happens even when the
// profile turns out to be missing.
int32_t CmdRunRemoteApplication(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString application = fields.Text(2);
    const CString arguments = fields.Text(3);
    const bool wait = fields.Flag(4);
    const int value = fields.Number(5);
    const CString prefix = fields.Prefix(7);
    // The blank is added even without arguments: "calc" with an empty field 3 is sent as "calc ".
    const CString commandLine = application + u" " + arguments;
    CString out;
    const Locations codes{u"1.590", u"1.591", u"1.592", u":Error executing application!\r\n"};
    // Capturing by reference works because RunDirect calls the lambda before it returns, while
    // these locals still exist.
    if (RunDirect(fields, number, prefix, codes,
                  [&](synclink::ServerLink& link, const synclink::ServerLinkSettings& settings, int terminal,
                      const CString& identification, CString& output) {
                      return link.RunApplication(settings, terminal, identification, wait, value, commandLine, output);
                  },
                  out)) {
        // Without waiting an empty text is stored instead of the output, so that a value from an
        // earlier run is not taken for the result of this one.
        fields.Store(6, wait ? out : CString(), false);
        fields.Succeed();
    }
    return 0;
}

// Hands the link the application's name alone, without arguments, and stores nothing: the output
// is seen only as part of the failure message.
int32_t CmdTerminateRemoteApplication(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString application = fields.Text(2);
    fields.Number(3);  // evaluated and not used further
    const CString prefix = fields.Prefix(4);
    CString out;
    const Locations codes{u"1.593", u"1.594", u"1.595", u":Error terminating application!\r\n"};
    if (RunDirect(fields, number, prefix, codes,
                  [&](synclink::ServerLink& link, const synclink::ServerLinkSettings& settings, int terminal,
                      const CString& identification, CString& output) {
                      return link.TerminateApplication(settings, terminal, identification, application, output);
                  },
                  out))
        fields.Succeed();
    return 0;
}

// Field 2 goes to the server with the request, and the list that comes back is stored in field 3
// as received, with no separator replaced. On failure field 3 keeps its value.
int32_t CmdListRemoteApplications(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString text = fields.Text(2);
    const CString prefix = fields.Prefix(4);
    CString out;
    const Locations codes{u"1.596", u"1.597", u"1.598", u":Error listing running applications!\r\n"};
    if (RunDirect(fields, number, prefix, codes,
                  [&](synclink::ServerLink& link, const synclink::ServerLinkSettings& settings, int terminal,
                      const CString& identification, CString& output) {
                      return link.ListRunningApplications(settings, terminal, identification, text, output);
                  },
                  out)) {
        fields.Store(3, out, false);
        fields.Succeed();
    }
    return 0;
}

int32_t CmdRemoteShellCommand(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    // A braced list evaluates its items from left to right, so the fields are evaluated in their
    // order. An empty text keeps its place, as the four are told apart by position.
    const std::array<CString, 4> texts{fields.Text(2), fields.Text(3), fields.Text(4), fields.Text(5)};
    const CString prefix = fields.Prefix(6);
    CString out;
    const Locations codes{u"1.1443", u"1.1444", u"1.1445", u":Error executing shell command!\r\n"};
    if (RunDirect(fields, number, prefix, codes,
                  [&](synclink::ServerLink& link, const synclink::ServerLinkSettings& settings, int terminal,
                      const CString& identification, CString& output) {
                      return link.ExecuteShellCommand(settings, terminal, identification, texts, output);
                  },
                  out))
        fields.Succeed();
    return 0;
}

// Assigns the server's date to the reference in field 2 and its time to the one in field 3. The
// row is mapped here and not by LinkSettings, whose positions do not fit this column list; a
// change to the query below has to be followed in the numbers after it.
int32_t CmdSyncProfileConnect(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = fields.Profile(1);
    const CString prefix = fields.Prefix(4);
    AppState* state = page->appState;
    Query query(state != nullptr ? state->projectDatabase : nullptr);
    // The last argument asks for the query's own error text, which is why this message ends in a
    // line break where RunDirect's does not.
    if (!ReadProfile(fields, query,
                     u"SYNDSC, SYNTIP, SYNPRT, SYNSRV, SYNTEL, SYNTMO, SYNTNT, SYNTMW, SYNBDR, SYNPAR, SYNDTB, SYNSTB, "
                     u"SYNMPW, SYNENC",
                     prefix, number, u"Error reading synchronization configuration!\r\n", u"1.443", u"1.444", true))
        return 0;
    synclink::ServerLinkSettings settings;
    // Position 0 is SYNDSC, so the link settings start at 1.
    settings.kind = StringToInt(query.GetField(1));
    settings.port = StringToInt(query.GetField(2));
    settings.server = query.GetField(3);
    settings.phoneNumber = query.GetField(4);
    settings.timeout = StringToInt(query.GetField(5));
    settings.tries = StringToInt(query.GetField(6));
    settings.wait = StringToInt(query.GetField(7));
    settings.baudRate = BaudRateOfIndex(StringToInt(query.GetField(8)));
    const CString parity = query.GetField(9);
    // Compared as text, and a value other than 1, 2 or 3 is passed on as stored: "2" becomes
    // "EVEN", while an empty field stays empty. LinkSettings gives "NONE" in such a case.
    settings.parity = parity == u"1" ? CString(u"NONE") : parity == u"2" ? CString(u"EVEN")
                                                        : parity == u"3" ? CString(u"ODD")
                                                                         : parity;
    settings.dataBits = StringToInt(query.GetField(10)) == 1 ? 7 : 8;
    settings.stopBits = StringToInt(query.GetField(11));
    settings.password = UnscrambleText(query.GetField(12), StoredPasswordKey(), true);
    settings.cipher = StringToInt(query.GetField(13)) == 1;
    CString answer;
    synclink::ServerConnectionPool pool;
    const CString error =
        pool.GetServerDateTime(settings, StringToInt(state->terminalCode), state->IdentificationText(), answer);
    // The pool answers with a text instead of a number: empty means success, and anything else
    // becomes the error message as it stands.
    if (!error.IsEmpty()) {
        fields.Fail(-206, error, u"1.445");
        return 0;
    }
    // Date and time arrive as one text, split after the eighth character: an answer of 14
    // characters gives a date of 8 and a time of 6. With eight or fewer the time is empty.
    const CString date = answer.Left(8);
    const CString time = answer.GetLength() > 8 ? answer.Mid(8) : CString();
    for (size_t n : {size_t{2}, size_t{3}}) {
        // Taken raw because the field names the reference to assign to, so its text is needed and
        // not its value. An empty field means that this half of the answer is not wanted.
        const CString target = fields.Raw(n);
        if (!target.IsEmpty())
            AssignToReference(*page, target, n == 2 ? date : time, false, false, args.context);
    }
    fields.Succeed();
    return 0;
}
