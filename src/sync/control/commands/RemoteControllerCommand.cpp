// The remote-controller command: the connection settings of a TCP/IP communication
// profile written into QRV_Remote_Controller.ini in the working folder (its password
// under the remote-controller key), then QRV_Remote_Controller.exe of the same folder
// started with the one argument "START". The command neither waits for the program
// nor keeps it.
#include "sync/control/commands/LocalCommands.h"

#include "actions/CommandReferences.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/IniFile.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/OutsideFiles.h"
#include "platform/Processes.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/control/commands/RemoteControllerKey.h"
#include "sync/control/commands/SyncCommandSupport.h"

#include <utility>
#include <vector>

using namespace sync_commands;

namespace {

// Builds a settings file from a profile row and two choices of the user, then starts the program
// on it. The work is a chain of checks, each ending the command with its own error: number, row,
// type and key are tested before the first write, so a refused profile leaves an existing file as
// it was. The program starts only after the last entry is written, since its settings reach it
// through the file and not through its argument. The password is in plain text only in memory,
// between the two scrambling steps.
constexpr const char16_t* kProgramName = platform::kRemoteControllerProgramName;
constexpr const char16_t* kIniName = platform::kRemoteControllerSettingsName;
constexpr const char16_t* kIniSection = u"Config";
// Shared by the two -403 cases, a bad number and a failed query; the line break at its end sets
// off the detail added after it.
constexpr const char16_t* kProfileReadFailed = u"Error reading synchronization profile information!\r\n";

// Columns of the profile row, in the order of the query.
enum ProfileColumn { kType, kServer, kPort, kPassword, kTimeout, kTries, kTimeWait, kConnection, kEncrypted };

}  // namespace

// A bad interval or quality is corrected, while a bad profile number is refused. Returns 0 in
// every case; without a page or an app state it ends with no error reported.
int32_t CmdStartRemoteController(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString numberExpression = command_references::ReferenceName(fields.Raw(1), u"SYN");
    CString number = EvaluateNumericField(*page, numberExpression, args.context);
    // An empty result counts as profile 0, which is then looked up like any other number.
    if (number.IsEmpty())
        number = u"0";
    int refreshInterval = fields.Number(2);
    // Zero or a negative number selects 1000, not the shortest interval.
    if (refreshInterval <= 0)
        refreshInterval = 1000;
    int quality = fields.Number(3);
    // Brings the quality into the range 1 to 100: 0 and -5 give 1, 250 gives 100 and 80 stays 80.
    quality = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
    const CString prefix = fields.Prefix(4);

    AppState* state = page->appState;
    if (state == nullptr)
        return 0;
    // The evaluated number reaches SQL only as a plain number.
    CString literal;
    if (!command_references::ProfileNumberLiteral(number, literal)) {
        // differs: profile-numbers-as-numbers
        fields.Fail(-403, CString(kProfileReadFailed) + u"Invalid synchronization profile number!", u"1.1092");
        return 0;
    }
    Query query(state->projectDatabase);
    // The column order has to match ProfileColumn, whose values serve as positions: SYNMPW comes
    // fourth and is read as kPassword, which is 3.
    if (!query.Execute(u"Select SYNTIP, SYNSRV, SYNPRT, SYNMPW, SYNTMO, SYNTNT, SYNTMW, SYNNOM, SYNENC From " +
                       QuoteSchemaPrefix(prefix) + u"MFSYN Where SYNNUM=" + literal)) {
        fields.Fail(-403, kProfileReadFailed + query.errorText, u"1.1092");
        return 0;
    }
    if (!query.MoveFirst() || query.IsEOF()) {
        fields.Fail(-404, u"The specified synchronization profile was not found!", u"1.1093");
        return 0;
    }
    // Tested before the key is read, so a profile of another type gets this error even on a device
    // without a key.
    if (query.GetField(kType) != u"3") {
        fields.Fail(-405, u"The specified synchronization profile is not TCP/IP type!", u"1.1094");
        return 0;
    }
    CString key;
    CString keyError;
    if (!ReadRemoteControllerKey(key, keyError)) {
        // differs: fixed-keys-configured
        fields.Fail(-411, keyError, u"1.1096");
        return 0;
    }
    // Moves the password from one key to the other: the inner call undoes the stored scrambling,
    // the outer one applies the configured key. Copied as it is, the column would still be under
    // the stored-password key.
    const CString password =
        ScrambleText(UnscrambleText(query.GetField(kPassword), StoredPasswordKey(), true), key, true);
    // Values from the row are written as the text they hold; only the interval and the quality
    // have been brought into range.
    const std::vector<std::pair<const char16_t*, CString>> keys = {
        {u"Terminal", state->terminalCode},
        {u"Server", query.GetField(kServer)},
        {u"Port", query.GetField(kPort)},
        {u"Password", password},
        {u"Encrypted", query.GetField(kEncrypted)},
        {u"Timeout", query.GetField(kTimeout)},
        {u"Tries", query.GetField(kTries)},
        {u"Timewait", query.GetField(kTimeWait)},
        {u"Connection", query.GetField(kConnection)},
        {u"Refresh Interval", IntToString(refreshInterval)},
        {u"JPG Quality", IntToString(quality)},
    };
    const CString folder = state->folders.workingFolder;
    const CString iniPath = folder + u"\\" + kIniName;
    IniFile ini;
    // The file's options are set before the first WriteString, so that they already hold when the
    // password is written.
    ini.SetFileName(iniPath);
    ini.SetProgramSettings();
    ini.SetUnicode(true);
    ini.SetOwnerOnly(true);  // the scrambled password
    for (const auto& [name, value] : keys) {
        // The program must not start on settings that were only partly written.
        // differs: remote-controller-settings-written
        if (ini.WriteString(kIniSection, name, value) == 0) {
            fields.Fail(-4, u"Error writing " + iniPath + u"!", u"1.1095");
            return 0;
        }
    }
    platform::Process program;
    if (!program.Start(folder + u"\\" + kProgramName, {u"START"})) {
        // The system's error text is fetched right after the failed start, since a later system
        // call could replace it.
        fields.Fail(-4, CString(u"Error executing ") + kProgramName + u"!\r\n" + GetLastErrorText(false), u"1.1095");
        return 0;
    }
    fields.Succeed();
    return 0;
}
