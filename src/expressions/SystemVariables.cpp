// The system variables and constants, one table in the order the names are tested.
#include "expressions/SystemVariables.h"

#include "actions/ExecutionContext.h"
#include "expressions/MathFunctions.h"
#include "foundation/NumberFormat.h"
#include "platform/FileSystem.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

#include <string_view>

namespace {

using Reader = CString (*)(const OperandCall& call);

// Turns the head of an operand into a value by scanning a constant table that pairs each name with
// a reader function. EvaluateSystemVariable compares the whole head with the names in table order,
// runs the reader of the first match and hands its result back. Readers return fixed text or ask
// the run's context, the page, the project database or the platform. Nothing is cached here, so
// two evaluations of one name can give different values.
struct SystemVariable {
    std::u16string_view name;
    Reader read;
};

CString Text(const char16_t* text)
{
    return CString(text);
}

CString Environment(const OperandCall& call, EnvironmentValue which)
{
    return call.page.GetEnvironmentValue(which);
}

// A parameter of the running project (MFTER of the project database), read at each use.
CString ProjectParameter(const OperandCall& call, const char16_t* name)
{
    // The project database may be absent; the parameter then reads as the empty text, and no query
    // is built on a null pointer.
    Database* database = call.page.GetProjectDatabase();
    if (database == nullptr)
        return CString();
    // The query lives only for this one lookup, so each use of PRJ_VERSION or DB_VERSION makes its
    // own.
    Query query(database);
    return GetTerminalParameter(&query, CString(name));
}

CString TemporaryFolder()
{
    CString folder = platform::GetTempPath();
    // Exactly one trailing backslash is dropped, so "\Temp\" becomes "\Temp" and callers add their
    // own separator before a file name. A path without one is returned as it came.
    if (folder.Right(1) == u"\\")
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

// The lambdas capture nothing, which lets them convert to plain Reader pointers and the table be
// constexpr; whatever a reader needs must come through the OperandCall. Names must be upper case
// and unique, since a second row with the same name would never be reached. A row that returns the
// empty text still counts as a known name, unlike a missing row.
constexpr SystemVariable kSystemVariables[] = {
    {u"TRUE", [](const OperandCall&) { return Text(u"1"); }},
    {u"FALSE", [](const OperandCall&) { return Text(u"0"); }},
    {u"YES", [](const OperandCall&) { return Text(u"1"); }},
    {u"NO", [](const OperandCall&) { return Text(u"0"); }},
    {u"ERRORCODE", [](const OperandCall& c) { return ReadContextErrorField(c.context, ErrorField::Code); }},
    {u"ERRORMSG", [](const OperandCall& c) { return ReadContextErrorField(c.context, ErrorField::Message); }},
    {u"IERRORCODE", [](const OperandCall& c) { return ReadContextErrorField(c.context, ErrorField::Location); }},
    {u"ERRORACTIONID", [](const OperandCall& c) { return ReadContextErrorField(c.context, ErrorField::ActionId); }},
    {u"ENTER", [](const OperandCall&) { return Text(u"\r\n"); }},
    {u"PI", [](const OperandCall&) { return FormatNumber(Pi(), 25, 20, false); }},
    {u"CR", [](const OperandCall&) { return Text(u"\r"); }},
    {u"LF", [](const OperandCall&) { return Text(u"\n"); }},
    {u"TAB", [](const OperandCall&) { return Text(u"\t"); }},
    {u"DQUOTE", [](const OperandCall&) { return Text(u"\""); }},
    {u"RECCONFIDENCE", [](const OperandCall& c) { return Environment(c, EnvironmentValue::RecognitionConfidence); }},
    {u"RECEXTRAEVENT", [](const OperandCall& c) { return Environment(c, EnvironmentValue::RecognitionExtraEvent); }},
    {u"RECACCURACY", [](const OperandCall& c) { return Environment(c, EnvironmentValue::RecognitionAccuracy); }},
    {u"RECORDCOUNT", [](const OperandCall& c) { return ReadRecordCount(c.context); }},
    {u"CURRENTPLANE", [](const OperandCall& c) { return Environment(c, EnvironmentValue::CurrentPlane); }},
    {u"LASTPLANE", [](const OperandCall& c) { return Environment(c, EnvironmentValue::LastPlane); }},
    {u"QFOLDER", [](const OperandCall& c) { return Environment(c, EnvironmentValue::WorkingFolder); }},
    {u"PFOLDER", [](const OperandCall& c) { return Environment(c, EnvironmentValue::ApplicationFolder); }},
    {u"SDFOLDER", [](const OperandCall&) { return CString(); }},
    {u"PSDFOLDER", [](const OperandCall&) { return CString(); }},
    {u"DFOLDER", [](const OperandCall&) { return CString(); }},
    {u"TFOLDER", [](const OperandCall&) { return TemporaryFolder(); }},
    {u"TSEPARATOR", [](const OperandCall& c) { return Environment(c, EnvironmentValue::ThousandsSeparator); }},
    {u"DSEPARATOR", [](const OperandCall& c) { return Environment(c, EnvironmentValue::DecimalSeparator); }},
    {u"CCY_DPLACES", [](const OperandCall& c) { return Environment(c, EnvironmentValue::CurrencyDecimalPlaces); }},
    {u"CCY_SYMBOL", [](const OperandCall& c) { return Environment(c, EnvironmentValue::CurrencySymbol); }},
    {u"COMMANDLINE", [](const OperandCall& c) { return Environment(c, EnvironmentValue::CommandLine); }},
    {u"KEYPRESSED", [](const OperandCall& c) { return Environment(c, EnvironmentValue::LastKeyCode); }},
    {u"CLICKEDCOLUMN", [](const OperandCall& c) { return Environment(c, EnvironmentValue::ClickedColumn); }},
    {u"PRJ_VERSION", [](const OperandCall& c) { return ProjectParameter(c, u"PRJ_VERSION"); }},
    {u"PRJ_NAME", [](const OperandCall& c) { return Environment(c, EnvironmentValue::ProjectName); }},
    {u"DB_VERSION", [](const OperandCall& c) { return ProjectParameter(c, u"DB_VERSION"); }},
    {u"Q_VERSION", [](const OperandCall&) { return Text(kQVersion); }},
    {u"Q_SIMULATOR", [](const OperandCall&) { return Text(u"0"); }},
    {u"POPUP", [](const OperandCall& c) { return ReadPopupResult(c.context); }},
};
// Adding or removing a row stops the build until kSystemVariableCount in the header is changed
// with it.
static_assert(std::size(kSystemVariables) == kSystemVariableCount);

}  // namespace

// The return value, not the text, tells whether the name was known: SDFOLDER gives true with an
// empty value. On false, value is left untouched.
bool EvaluateSystemVariable(const OperandCall& call, CString& value)
{
    const std::u16string_view head = call.head.View();
    for (const SystemVariable& variable : kSystemVariables) {
        // Length and case both count, so "CRX" does not match "CR", and a head that was not
        // upper-cased matches nothing.
        if (variable.name == head) {
            value = variable.read(call);
            return true;
        }
    }
    return false;
}
