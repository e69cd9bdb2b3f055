// The language switch: one pass over the five label kinds for the project's own tables
// and one for each linked project, inside a savepoint on the project database; then
// DEF_LANG, the release of the savepoint, the commit of the project's exclusive
// transaction and the begin of the next one. Label texts and ids go into the statements
// as values (integers as literals, anything else bound), column names quoted.
// differs: language-switch-values-bound
#include "pages/LanguageSwitch.h"

#include "actions/ExecutionContext.h"
#include "expressions/NumericEvaluation.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/SavepointGuard.h"
#include "runtime/SqlText.h"
#include "runtime/TerminalParameters.h"

#include <array>
#include <vector>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';

constexpr const char16_t* kReadLabelsMessage = u"Error reading database language labels!\r\n";

// One kind of label: the columns the select reads after LBLVAL, LBLFLD and LBLIDJ, its
// condition besides the language, the target table and its key columns with the number
// of the select column each is compared with, and the error sites.
struct LabelKind {
    const char16_t* extraColumns;
    const char16_t* condition;
    const char16_t* targetTable;
    std::array<const char16_t*, 3> keyColumns;
    std::array<int, 3> keyFields;
    const char16_t* readLocation;
    const char16_t* updateMessage;
    const char16_t* updateLocation;
};

constexpr LabelKind kLabelKinds[] = {
    {u"", u" And LBLIDJ>0 And LBLIDC<=0 And LBLPLN<0", u"MFPAG", {u"PAGIDJ", nullptr, nullptr}, {2, 0, 0},
     u"1.919", u"Error updating form labels!\r\n", u"1.920"},
    {u", LBLIDC", u" And LBLIDJ>0 And LBLIDC>0 And LBLPTD<=0 And LBLPGR<=0", u"MFPGD",
     {u"PGDIDJ", u"PGDIDC", nullptr}, {2, 3, 0}, u"1.921", u"Error updating control labels!\r\n", u"1.922"},
    {u", LBLIDC, LBLPTD", u" And LBLIDJ>0 And LBLIDC>0 And LBLPTD>0 And LBLPGR<=0", u"MFPTD",
     {u"PTDIDC", u"PTDORD", nullptr}, {3, 4, 0}, u"1.923", u"Error updating table columns labels!\r\n", u"1.924"},
    {u", LBLIDC, LBLPGR", u" And LBLIDJ>0 And LBLIDC>0 And LBLPTD<=0 And LBLPGR>0", u"MFPGR",
     {u"PGRIDJ", u"PGRIDC", u"PGRPOS"}, {2, 3, 4}, u"1.925", u"Error updating control fixed values labels!\r\n",
     u"1.926"},
    {u", LBLPLN", u" And LBLIDJ>0 And LBLPLN>=0", u"MFPLN", {u"PLNIDJ", u"PLNIDV", nullptr}, {2, 3, 0}, u"1.2108",
     u"Error updating planes titles!\r\n", u"1.2109"},
};

// A value for an SQL text: an integer as its literal, anything else as a bound "?".
CString IntegerOrParameter(const CString& text, std::vector<CString>& values)
{
    const CString literal = IntegerLiteral(text);
    if (!literal.IsEmpty())
        return literal;
    values.push_back(text);
    return CString(u"?");
}

// Where a failure is reported.
struct Failure {
    ErrorRecord* record = nullptr;
    int32_t actionId = 0;
    void Report(int32_t code, const CString& message, const Query& failed, const CString& location) const
    {
        SetError(record, code, message + failed.errorText, location, actionId);
    }
};

// Copies the labels of one kind for one table prefix (quoted, or empty); false when a
// statement failed (reported).
bool ApplyLabelKind(const LabelKind& kind, Query& labels, Query& updates, const CString& prefix,
                    const CString& language, const Failure& failure)
{
    std::vector<CString> selectValues;
    const CString select = CString(u"Select LBLVAL, LBLFLD, LBLIDJ") + kind.extraColumns + u" From " + prefix +
                           u"MFLBL Where LBLIDL=" + IntegerOrParameter(language, selectValues) + kind.condition;
    if (!labels.ExecuteWithValues(select, selectValues)) {
        failure.Report(-415, kReadLabelsMessage, labels, kind.readLocation);
        return false;
    }
    if (labels.GetRowCount() == 0)
        return true;
    for (labels.MoveFirst(); !labels.IsEOF(); labels.MoveNext()) {
        CString column = labels.GetField(1);
        column.Trim();
        std::vector<CString> values{labels.GetField(0)};
        CString update = CString(u"Update ") + prefix + kind.targetTable + u" Set " + QuoteIdentifier(column) +
                         u"=? Where ";
        for (size_t key = 0; key < kind.keyColumns.size() && kind.keyColumns[key] != nullptr; ++key) {
            if (key > 0)
                update += u" And ";
            const CString id = labels.GetField(kind.keyFields[key]);
            update += CString(kind.keyColumns[key]) + u"=" + IntegerOrParameter(id, values);
        }
        if (!updates.ExecuteWithValues(update, values)) {
            failure.Report(-103, kind.updateMessage, updates, kind.updateLocation);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t CmdSetLanguage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const Failure failure{args.context != nullptr ? args.context->GetErrorRecord() : nullptr, args.actionId};

    Tokenizer fields(args.parameters, kFieldSeparator);
    CString language = EvaluateNumeric(*page, fields.NextToken(), args.context, 1, 2);
    if (StringToInt(language) < 1)
        language = u"1";

    Query labels(state.projectDatabase);
    Query updates(state.projectDatabase);
    // Everything or nothing: every way out before the release rolls the savepoint back,
    // also one that throws (out of memory).
    SavepointGuard<Query> savepoint(labels, kLanguageSavepoint, SavepointUnwind::RollBack);
    if (!savepoint.Begin()) {
        failure.Report(-105, u"Error initializing transaction!\r\n", labels, u"1.918");
        return 0;
    }
    const auto rollBack = [&savepoint] { savepoint.Rollback(); };

    // The project's own tables, then each linked project's through its attach name; all
    // on the one connection, so the savepoint covers them all.
    Tokenizer linked(state.LinkedProjects(), CString(u";"));
    CString prefix;
    for (;;) {
        for (const LabelKind& kind : kLabelKinds) {
            if (!ApplyLabelKind(kind, labels, updates, QuoteSchemaPrefix(prefix), language, failure)) {
                rollBack();
                return 0;
            }
        }
        const CString next = linked.NextToken();
        if (next.IsEmpty())
            break;
        prefix = next + u".";
    }

    if (!SetTerminalParameter(&labels, u"DEF_LANG", language, false)) {
        failure.Report(-103, u"Error updating default language ID!\r\n", labels, u"1.927");
        rollBack();
        return 0;
    }
    // A release that fails twice rolls the savepoint back: the texts stay as they were.
    // differs: language-switch-values-bound
    if (!savepoint.Release()) {
        failure.Report(-106, u"Error commiting transaction!\r\n", labels, u"1.928");
        return 0;
    }
    if (!labels.Commit()) {
        failure.Report(-106, u"Error commiting transaction!\r\n", labels, u"1.929");
        return 0;
    }
    // The new texts and DEF_LANG are in the file now: the current language follows them,
    // also when the next exclusive transaction cannot begin.
    // differs: language-switch-values-bound
    state.flags.multiLanguageText = language;
    // The project runs inside an exclusive transaction: one more try before the failure
    // is reported (another connection may have held the file for a moment).
    if (!labels.BeginExclusiveTransaction() && !labels.BeginExclusiveTransaction()) {
        failure.Report(-105, u"Error initializing exclusive transaction on project database!\r\n", labels, u"1.930");
        return 0;
    }
    ClearError(failure.record);
    return 0;
}
