// Profile fields by field code, and project parameters.
#include "commands/database/ProfileCommands.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TerminalParameters.h"

#include <array>

using namespace database_commands;

namespace {

// One field code of a profile table.
struct ProfileField {
    const char16_t* column;  // null: the code names no column
    // Decides whether an update evaluates the value as a text or as a number, and for the sync and
    // printer reads also the type given to the target.
    bool text;
    // The column holds its value scrambled with `StoredPasswordKey()`; reads unscramble it and
    // updates scramble it again.
    bool scrambled;
};

// The position in the array is the field code, so entries must keep their order: code 6 is SYNSRV
// and code 10 is SYNPWD. Entry 0 is a filler that names no column.
constexpr std::array<ProfileField, 17> kSyncFields = {{
    {nullptr, false, false},
    {u"SYNPRT", false, false}, {u"SYNBDR", false, false}, {u"SYNPAR", false, false}, {u"SYNDTB", false, false},
    {u"SYNSTB", false, false}, {u"SYNSRV", true, false},  {u"SYNNOM", true, false},  {u"SYNTEL", true, false},
    {u"SYNUSR", true, false},  {u"SYNPWD", true, true},   {u"SYNTMO", false, false}, {u"SYNTNT", false, false},
    {u"SYNTMW", false, false}, {u"SYNMPW", true, true},   {u"SYNCMG", false, false}, {u"SYNENC", false, false},
}};

constexpr std::array<ProfileField, 12> kDatabaseFields = {{
    {nullptr, true, false},
    {u"ODBODB", true, false}, {u"ODBOUS", true, false}, {u"ODBOPW", true, true}, {u"ODBDBN", true, false},
    {u"ODBPTH", true, false}, {u"ODBPRF", true, false}, {u"ODBPRT", true, false}, {u"ODBCST", true, true},
    {u"ODBTYP", true, false}, {u"ODBNUM", true, false}, {u"ODBOLP", true, false},
}};

// Codes 7 to 12 name no column but keep their places, so that 13 still reaches PRTTMW. The last
// entry is an SQL expression, not a column: it can be selected, but an update needs a different
// form for it.
constexpr std::array<ProfileField, 18> kPrinterFields = {{
    {nullptr, false, false},
    {u"PRTCOM", false, false}, {u"PRTBDR", false, false}, {u"PRTPAR", false, false}, {u"PRTDTB", false, false},
    {u"PRTSTB", false, false}, {u"PRTSRV", true, false},  {nullptr, false, false},   {nullptr, false, false},
    {nullptr, false, false},   {nullptr, false, false},   {nullptr, false, false},   {nullptr, false, false},
    {u"PRTTMW", false, false}, {u"PRTPRT", false, false}, {u"PRTCTP", false, false}, {u"PRTQRV", false, false},
    {u"ExtractString(PRTACL,0,2)", true, false},
}};
// Must stay equal to the position of the ExtractString entry above, since the update picks its
// special assignment by this number.
constexpr int kPrinterPortName = 17;
// The position of PRTPRT, whose update casts the value to text.
constexpr int kPrinterType = 14;

// A negative code or one past the end gives the same result as a filler entry, a field without a
// column, so callers need only one test for both.
template <size_t N>
ProfileField FieldOf(const std::array<ProfileField, N>& fields, int code)
{
    return code >= 0 && code < static_cast<int>(N) ? fields[code] : ProfileField{nullptr, false, false};
}

// Where one profile table is read: its table, number and name columns and the errors.
struct ProfileTable {
    const char16_t* table;
    const char16_t* numberColumn;
    // Always selected first, which puts a requested column at index 1 of the result.
    const char16_t* nameColumn;
    int32_t readCode;
    // Ends in a line break because the detail of the failure is appended to it; `missingMessage`
    // is reported as it stands.
    const char16_t* readMessage;
    int32_t missingCode;
    const char16_t* missingMessage;
};

constexpr ProfileTable kSyncTable{u"MFSYN", u"SYNNUM", u"SYNDSC", -403,
                                  u"Error reading synchronization configuration!\r\n", -404,
                                  u"Synchronization configuration not found on the data base!"};
constexpr ProfileTable kDatabaseTable{u"MFODB", u"ODBIDP", u"ODBNOM", -401,
                                      u"Error reading data base connection profile configuration!\r\n", -402,
                                      u"Data base connection profile configuration not found!"};
constexpr ProfileTable kPrinterTable{u"MFPRT", u"PRTNUM", u"PRTNOM", -413, u"Error reading printer configuration!\r\n",
                                     -414, u"Printer configuration not found on the data base!"};

// The prefix of a PRJ( field as the profile commands read it.
CString ProfilePrefix(ActionPage& page, const CommandArgs& args, const CString& field)
{
    // Reads and updates both take their prefix from here, so they address the same project's
    // table.
    return QuoteSchemaPrefix(ProjectPrefixOf(page, args, field));
}

// Runs "Select <name>[, column] From <prefix>table Where number = n"; 0, or the failing
// code after reporting it. The profile number stands bare, so it must be an integer.
int32_t SelectProfile(ActionPage& page, const CommandArgs& args, const ProfileTable& table, const CString& prefix,
                      const CString& number, const char16_t* column, Query& query, const char16_t* readLocation,
                      const char16_t* missingLocation)
{
    // Comes back empty when the text is no integer, and the test below then stops the statement
    // from running. For number 5 and column SYNTMO the sync table gives `Select SYNDSC, SYNTMO
    // From MFSYN Where SYNNUM = 5`, after any prefix.
    const CString id = IntegerLiteral(number);
    CString sql = CString(u"Select ") + table.nameColumn;
    if (column != nullptr)
        sql += CString(u", ") + column;
    sql += u" From " + prefix + table.table + u" Where " + table.numberColumn + u" = " + id;
    // The order matters: the number, the column and the database pointer are tested before
    // `Execute`, which runs only when all of them hold.
    if (id.IsEmpty() || (column != nullptr && CString(column).IsEmpty()) || ProjectDatabase(page) == nullptr ||
        !query.Execute(sql)) {
// differs: profile-numbers-as-numbers
        const CString detail =
            id.IsEmpty() ? CString(u"Invalid profile number \"") + number + u"\"!" : query.errorText;
        Fail(args, table.readCode, table.readMessage + detail, readLocation);
        return table.readCode;
    }
    // Besides proving that the profile exists, this puts the query on its row, so the caller can
    // read the fields straight away.
    if (!query.MoveFirst()) {
        Fail(args, table.missingCode, table.missingMessage, missingLocation);
        return table.missingCode;
    }
    return 0;
}

// The shared body of the three read commands. The parameters hold the profile reference, the field
// code, the target and the project, in that order; the callers have already turned the code into
// `field`.
int32_t ReadProfileField(ActionPage& page, const CommandArgs& args, const ProfileTable& table, const char16_t* keyword,
                         ProfileField field, bool textTarget, const char16_t* readLocation,
                         const char16_t* missingLocation)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString number = ReferenceName(FieldAt(fields, 0), keyword);
    const CString target = FieldAt(fields, 2);
    Query query(ProjectDatabase(page));
    // A code that names no column reaches the database as an empty column, which fails.
    const char16_t* column = field.column != nullptr ? field.column : u"";
    // Refused before any select runs, and the target keeps its old value.
    if (field.column == nullptr) {
        // differs: import-values-checked
        Fail(args, table.readCode, CString(table.readMessage) + u"The field code names no column!", readLocation);
        return 0;
    }
    if (SelectProfile(page, args, table, ProfilePrefix(page, args, FieldAt(fields, 3)), number, column, query,
                      readLocation, missingLocation) != 0)
        return 0;
    // Index 1 is the requested column, as the profile's name stands at 0.
    CString value = query.GetField(1);
    // Must come before the assignment, or the target would receive the stored, scrambled form.
    if (field.scrambled)
        value = UnscrambleText(value, StoredPasswordKey());
    AssignToReference(page, target, value, true, textTarget, args.context);
    Succeed(args);
    return 1;
}

// Makes the update permanent and at once opens a new exclusive transaction, so that on success the
// project database is again inside a transaction when the command ends.
bool CommitProject(ActionPage& page, const CommandArgs& args, const char16_t* commitLocation,
                   const char16_t* beginLocation)
{
    Query query(ProjectDatabase(page));
    if (!query.Commit()) {
        Fail(args, -106, u"Error commiting transaction!\r\n" + query.errorText, commitLocation);
        return false;
    }
    // When this step fails the commit has already taken effect: the command reports an error
    // although the new value is stored.
    if (!query.BeginExclusiveTransaction()) {
        Fail(args, -105, u"Error initializing exclusive transaction on project database!\r\n" + query.errorText,
             beginLocation);
        return false;
    }
    return true;
}

}  // namespace

int32_t CmdReadSyncProfile(ActionPage& page, CommandArgs args)
{
    // The code is needed before the shared read, because the field it selects also decides the
    // type of the target.
    const int code = StringToInt(GetDelimitedField(args.parameters, 1, kFieldSeparator));
    const ProfileField field = FieldOf(kSyncFields, code);
    return ReadProfileField(page, args, kSyncTable, u"SYN", field, field.text, u"1.1170", u"1.1171");
}

int32_t CmdReadDbProfile(ActionPage& page, CommandArgs args)
{
    const int code = StringToInt(GetDelimitedField(args.parameters, 1, kFieldSeparator));
    // Codes outside 1 to 11 are reported here with a code of their own, -6. The sync and printer
    // reads have no such test: there a bad code ends in the table's read error.
    if (code < 1 || code > 11) {
        Fail(args, -6, u"Invalid Parameter Specified!", u"1.1172");
        return 0;
    }
    // The target is set as a text for every code, in line with the table, where all entries are
    // texts.
    return ReadProfileField(page, args, kDatabaseTable, u"DBPRF", FieldOf(kDatabaseFields, code), true, u"1.1173",
                            u"1.455");
}

int32_t CmdReadPrinterProfile(ActionPage& page, CommandArgs args)
{
    const int code = StringToInt(GetDelimitedField(args.parameters, 1, kFieldSeparator));
    // Code 8, for example, lies inside the array but names no column, so the read ends with -413.
    const ProfileField field = FieldOf(kPrinterFields, code);
    return ReadProfileField(page, args, kPrinterTable, u"PRT", field, field.text, u"1.1174", u"1.1175");
}

// ---- Updates -----------------------------------------------------------------------------

namespace {

// The error location of each step of an update, plus the message for a failed one. Callers fill it
// with a braced list, so the order of the members is part of the contract.
struct UpdateSites {
    const char16_t* read;
    const char16_t* missing;
    const char16_t* update;
    const char16_t* commit;
    const char16_t* begin;
    const char16_t* updateMessage;
};

// Writes one column of a profile row, once the row is known to exist. The value goes into
// the statement as a parameter (a text or the number text), so a quote in it is stored as
// it stands; a numeric field whose value is no number (`notANumber`) fails as its update.
// differs: stored-settings-values-bound
int32_t UpdateProfileField(ActionPage& page, const CommandArgs& args, const ProfileTable& table,
                           const char16_t* keyword, const CString& assignment, const std::vector<CString>& values,
                           bool notANumber, const UpdateSites& sites)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString number = ReferenceName(FieldAt(fields, 0), keyword);
    const CString prefix = ProfilePrefix(page, args, FieldAt(fields, 3));
    Query query(ProjectDatabase(page));
    // An SQL update that matches no row is not an error, so the row is looked for first; otherwise
    // a wrong profile number would pass as a success.
    if (SelectProfile(page, args, table, prefix, number, nullptr, query, sites.read, sites.missing) != 0)
        return 0;
    // Tested only after the row was found, so a missing profile is reported before a bad field
    // code.
    if (assignment.IsEmpty()) {
        // differs: import-values-checked
        Fail(args, -103, CString(sites.updateMessage) + u"The field code names no column!", sites.update);
        return 0;
    }
    if (notANumber) {
        Fail(args, -103, CString(sites.updateMessage) + u"The value is not a number!", sites.update);
        return 0;
    }
    // The number is known to be an integer here, since `SelectProfile` has accepted it. Field
    // SYNTMO of profile 5 gives `Update MFSYN Set SYNTMO=? Where SYNNUM = 5`, after any prefix,
    // with the value bound to the question mark.
    if (!query.ExecuteWithValues(u"Update " + prefix + table.table + u" Set " + assignment + u" Where " +
                                     table.numberColumn + u" = " + IntegerLiteral(number),
                                 values)) {
        Fail(args, -103, sites.updateMessage + query.errorText, sites.update);
        return 0;
    }
    // A failed commit or a failed new transaction has already been reported, and makes the whole
    // update return 0.
    return CommitProject(page, args, sites.commit, sites.begin) ? 1 : 0;
}

// A numeric value as it is written: the evaluated text, "0" when empty; false when it is
// no plain number (it could not stand bare).
bool NumericValue(ActionPage& page, const CommandArgs& args, const CString& expression, CString& value)
{
    return NumberLiteral(EvaluateNumericField(page, expression, args.context), value);
}

}  // namespace

int32_t CmdUpdateSyncProfile(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int code = StringToInt(FieldAt(fields, 1));
    const ProfileField field = FieldOf(kSyncFields, code);
    const CString parameter = FieldAt(fields, 2);
    CString value;
    bool notANumber = false;
    // A code without a column takes the last branch: its expression is still evaluated as a text,
    // but the empty assignment below keeps it from being stored.
    if (field.column != nullptr && !field.text) {
        notANumber = !NumericValue(page, args, parameter, value);
    } else if (field.scrambled) {
        // For a scrambled field the expression in the action is itself scrambled. It is
        // unscrambled first, then evaluated, and the result is scrambled for storage; evaluating
        // before unscrambling would work on the wrong text.
        value = ScrambleText(EvaluateTextField(page, UnscrambleText(parameter, StoredPasswordKey()), args.context),
                             StoredPasswordKey());
    } else {
        value = EvaluateTextField(page, parameter, args.context);
    }
    const CString assignment = field.column != nullptr ? CString(field.column) + u"=?" : CString();
    if (!UpdateProfileField(page, args, kSyncTable, u"SYN", assignment, {value}, notANumber,
                            {u"1.435", u"1.436", u"1.437", u"1.438", u"1.439",
                             u"Error updating synchronization configuration!\r\n"}))
        return 0;
    // Reached only after the update was committed, so a failed one leaves the stamp as it was. The
    // new stamp is the current date followed directly by the time.
    if (page.Environment().profileStamp != nullptr) {
        CString date;
        CString time;
        GetCurrentDateTime(&date, &time);
        page.Environment().profileStamp->Renew(date + time);
    }
    Succeed(args);
    return 1;
}

int32_t CmdUpdatePrinterProfile(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int code = StringToInt(FieldAt(fields, 1));
    const ProfileField field = FieldOf(kPrinterFields, code);
    CString value;
    bool notANumber = false;
    // Of the printer codes only 6 and 17 are texts; the others must evaluate to a plain number.
    if (field.text)
        value = EvaluateTextField(page, FieldAt(fields, 2), args.context);
    else
        notANumber = !NumericValue(page, args, FieldAt(fields, 2), value);
    // Stays empty for a code without a column, which `UpdateProfileField` reports as an error.
    CString assignment;
    // Must be tested before the general case, because this field does have a `column`, but one
    // that is an expression and cannot stand on the left of a Set. The assignment rewrites PRTACL
    // with the new value in it, using the same 0 and 2 as the read.
    if (code == kPrinterPortName)
        assignment = u"PRTACL=SetString(PRTACL,0,?,2)";
    else if (field.column != nullptr)
        assignment = CString(field.column) + (code == kPrinterType ? u"=Cast(? As Text)" : u"=?");
    if (!UpdateProfileField(page, args, kPrinterTable, u"PRT", assignment, {value}, notANumber,
                            {u"1.509", u"1.510", u"1.511", u"1.512", u"1.513",
                             u"Error updating printer configuration!\r\n"}))
        return 0;
    Succeed(args);
    return 1;
}

// ---- Project parameters -----------------------------------------------------------------

namespace {

// Used by both commands below, so a parameter that is evaluated as a number when set is also
// assigned as a number when read. Case is ignored.
bool IsNumericParameter(const CString& name)
{
    return name.CompareNoCase(u"CURRENCY_DECIMAL_PLACES") == 0 || name.CompareNoCase(u"PRJ_IDLE_TIME") == 0;
}

}  // namespace

int32_t CmdGetProjectParameter(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString name = FieldAt(fields, 0);
    const CString project = ReferenceName(FieldAt(fields, 2), u"PRJ");
    // An empty reference and the main project's own name both mean no prefix; a project named
    // SALES gives `SALES.`.
    const CString prefix =
        project.IsEmpty() || project == page.Environment().mainProjectName ? CString() : project + u".";
    Query query(ProjectDatabase(page));
    // Starts as true without a database, which skips the read; otherwise the read itself sets it.
    // An empty value alone is therefore no failure.
    bool failed = ProjectDatabase(page) == nullptr;
    const CString value = failed ? CString() : GetTerminalParameterFrom(&query, name, prefix, &failed);
    if (failed) {
        Fail(args, -1, u"Error reading synchronization configuration!\r\n" + query.errorText, u"1.1792");
        return 0;
    }
    AssignToReference(page, FieldAt(fields, 1), value, true, !IsNumericParameter(name), args.context);
    Succeed(args);
    return 1;
}

int32_t CmdSetProjectParameter(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString name = FieldAt(fields, 0);
    // Evaluated before the product code check below, so the expression runs even when the command
    // is then refused.
    const CString value = IsNumericParameter(name) ? EvaluateNumericField(page, FieldAt(fields, 1), args.context)
                                                   : EvaluateTextField(page, FieldAt(fields, 1), args.context);
    const bool productCode = name.CompareNoCase(u"QRV_PRODUCT_CODE") == 0;
    // A prefix on the running project means that it is not the main one. The test comes before the
    // write, so a refusal stores nothing.
    if (productCode && !RunningPrefix(page, args).IsEmpty()) {
        Fail(args, -1, u"Error setting project parameter!\r\nQRV Product Code can only be set in main project!",
             u"1.2343");
        return 0;
    }
    Query query(ProjectDatabase(page));
    if (ProjectDatabase(page) == nullptr || !SetTerminalParameter(&query, name, value, true)) {
        Fail(args, -1, u"Error setting project parameter!\r\n" + query.errorText, u"1.1791");
        return 0;
    }
    // From here on the parameter is stored, and the copies in memory are brought into line with
    // it. Either pointer may be null, in which case its copy is skipped. A name that matches none
    // of the cases is only stored.
    ProjectFlags* flags = page.Environment().projectFlags;
    NumberFormats* numbers = page.Environment().numberFormats;
    if (productCode) {
        // Read back from the database instead of taken from `value`; an empty code is replaced by
        // the default in memory only, not in the stored parameter.
        const CString code = GetTerminalParameter(&query, u"QRV_PRODUCT_CODE");
        if (flags != nullptr)
            flags->productCode = code.IsEmpty() ? CString(kDefaultProductCode) : code;
    } else if (name.CompareNoCase(u"DECIMAL_SEPARATOR") == 0) {
        if (numbers != nullptr)
            numbers->decimalSeparator = value;
    } else if (name.CompareNoCase(u"THOUSAND_SEPARATOR") == 0) {
        if (numbers != nullptr)
            numbers->thousandSeparator = value;
    } else if (name.CompareNoCase(u"CURRENCY_SYMBOL") == 0) {
        if (numbers != nullptr)
            numbers->currencySymbol = value;
    } else if (name.CompareNoCase(u"CURRENCY_DECIMAL_PLACES") == 0) {
        // The parameter is stored as text, while the copy in memory is an integer.
        if (numbers != nullptr)
            numbers->currencyDecimalPlaces = StringToInt(value);
    } else if (name.CompareNoCase(u"PRJ_IDLE_TIME") == 0) {
        if (flags != nullptr)
            flags->projectIdleTime = StringToInt(value);
    }
    Succeed(args);
    return 1;
}
