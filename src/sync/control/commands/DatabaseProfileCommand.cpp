// The database connection profile command: one property of a DBPRF(n) row of MFODB set
// from an expression and made lasting at once (the project database's exclusive
// transaction is committed and begun again), then the profile stamp renewed so that
// data controls with a remote connection build their data again.
#include "sync/control/commands/LocalCommands.h"

#include "actions/CommandReferences.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TimeStamps.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/control/commands/SyncCommandSupport.h"

#include <iterator>

using namespace sync_commands;

namespace {

// The MFODB column of each property code 1 to 11.
constexpr const char16_t* kPropertyColumns[] = {u"ODBODB", u"ODBOUS", u"ODBOPW", u"ODBDBN", u"ODBPTH", u"ODBPRF",
                                                 u"ODBPRT", u"ODBCST", u"ODBTYP", u"ODBNUM", u"ODBOLP"};
constexpr int kPropertyCount = static_cast<int>(std::size(kPropertyColumns));

// Codes whose value is a secret: stored scrambled, like the project's other passwords.
bool IsScrambledProperty(int property) { return property == 3 || property == 8; }

constexpr const char16_t* kReadFailed = u"Error reading data base connection profile configuration!\r\n";

}  // namespace

int32_t CmdUpdateDbProfile(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString number = command_references::ReferenceName(fields.Raw(1), u"DBPRF");
    const int property = StringToInt(fields.Raw(2));
    const CString prefix = QuoteSchemaPrefix(fields.Prefix(4));

    CString value = fields.Raw(3);
    if (IsScrambledProperty(property))
        value = UnscrambleText(value, StoredPasswordKey(), true);
    value = fields.Evaluate(value);
    if (IsScrambledProperty(property))
        value = ScrambleText(value, StoredPasswordKey(), true);
    else if (property == 10)
        value = command_references::ReferenceName(value, u"SYN");

    AppState* state = page->appState;
    Query query(state != nullptr ? state->projectDatabase : nullptr);
    // The profile number reaches SQL only as a plain number.
    CString literal;
    if (!command_references::ProfileNumberLiteral(number, literal)) {
        // differs: profile-numbers-as-numbers
        fields.Fail(-401, CString(kReadFailed) + u"Invalid data base connection profile number!", u"1.454");
        return 0;
    }
    const CString where = u" Where ODBIDP = " + literal;
    if (!query.Execute(u"Select ODBNOM From " + prefix + u"MFODB" + where)) {
        fields.Fail(-401, kReadFailed + query.errorText, u"1.454");
        return 0;
    }
    if (!query.MoveFirst() || query.IsEOF()) {
        fields.Fail(-402, u"Data base connection profile configuration not found!", u"1.455");
        return 0;
    }
    if (property < 1 || property > kPropertyCount) {
        fields.Fail(-6, u"Invalid Parameter Specified!", u"1.456");
        return 0;
    }
    if (property == 1 && value.IsEmpty()) {
        fields.Fail(-6, u"Invalid Parameter Specified! ODBC Name / Server can't be set to empty!", u"1.1276");
        return 0;
    }
    // The value is a bound parameter: an apostrophe in it is stored, not read as SQL.
    // differs: stored-settings-values-bound
    if (!query.ExecuteWithValues(u"Update " + prefix + u"MFODB Set " + kPropertyColumns[property - 1] + u"=?" + where,
                                 {value})) {
        fields.Fail(-103, u"Error updating data base connection profile configuration!\r\n" + query.errorText,
                    u"1.457");
        return 0;
    }
    if (!query.Commit()) {
        fields.Fail(-106, u"Error commiting transaction!\r\n" + query.errorText, u"1.458");
        return 0;
    }
    if (!query.BeginExclusiveTransaction()) {
        fields.Fail(-105, u"Error initializing exclusive transaction on project database!\r\n" + query.errorText,
                    u"1.459");
        return 0;
    }
    CString date;
    CString time;
    GetCurrentDateTime(&date, &time);
    state->profileStamp.Renew(date + time);
    fields.Succeed();
    return 0;
}
