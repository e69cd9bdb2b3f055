// Reading MFACT for an event or an action set and running the rows with the executor.
// The statement takes the page id, the control id and the event code as bound values;
// only the project prefix (a checked name) is part of the SQL text, which the project
// database keeps prepared from one raise to the next.
#include "actions/RaiseEvent.h"

#include "actions/Executor.h"
#include "foundation/Conversions.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<ActionMessageBox> g_messageBox{nullptr};

void ShowMessage(const CString& text)
{
    if (const ActionMessageBox show = g_messageBox.load())
        show(text);
}

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// An optional "-" and at least one digit, nothing else.
bool IsWholeNumber(const CString& text)
{
    int start = text.GetLength() > 0 && text[0] == u'-' ? 1 : 0;
    if (start >= text.GetLength())
        return false;
    for (int index = start; index < text.GetLength(); ++index) {
        if (!IsDigit(text[index]))
            return false;
    }
    return true;
}

}  // namespace

bool IsProjectPrefix(const CString& prefix)
{
    if (prefix.IsEmpty())
        return true;
    const int last = prefix.GetLength() - 1;
    if (last < 1 || prefix[last] != u'.')
        return false;
    for (int index = 0; index < last; ++index) {
        const char16_t unit = prefix[index];
        const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
        if (!letter && !IsDigit(unit) && unit != u'_')
            return false;
    }
    return true;
}

void SetActionMessageBox(ActionMessageBox show)
{
    g_messageBox.store(show);
}

bool ReadEventActions(Database* database, const CString& projectPrefix, const CString& pageIdText,
                      const int32_t* controlId, const CString& eventCode, ActionRows& rows)
{
    rows.records.clear();
    rows.codes.clear();
    if (database == nullptr || !IsProjectPrefix(projectPrefix) || !IsWholeNumber(pageIdText))
        return false;

    // The texts are the same for every raise of a page's events, so the database keeps
    // their statements prepared; every read still sees what the database holds then.
    std::string sql = "Select ACTACT, ACTPAR, ACTORD, ACTIDA From " + projectPrefix.ToUtf8() +
                      "MFACT Where ACTIDJ = CAST(? AS INTEGER)";
    std::vector<CString> values{pageIdText};
    if (controlId != nullptr) {
        sql += " And ACTIDC = CAST(? AS INTEGER)";
        values.push_back(CString::Formatted(u"%d", *controlId));
    }
    sql += " And ACTEVN = ? COLLATE NOCASE Order By ACTORD Asc";
    values.push_back(eventCode);

    if (!database->IsConnected())
        database->Reopen();
    return database->RunKeptQuery(sql, values, [&rows](std::span<const std::string_view> columns) {
        CommandArgs args;
        args.actionId = StringToInt(CString::FromUtf8(columns[3]));
        args.parameters = CString::FromUtf8(columns[1]);
        rows.records.push_back(std::move(args));
        rows.codes.push_back(StringToInt(CString::FromUtf8(columns[0])));
    });
}

bool ReadKeyBoundActions(Database* database, const CString& projectPrefix, const CString& pageIdText,
                         int32_t controlId, ActionRows& rows, std::vector<int32_t>& keyCodes)
{
    rows.records.clear();
    rows.codes.clear();
    keyCodes.clear();
    if (database == nullptr || !IsProjectPrefix(projectPrefix) || !IsWholeNumber(pageIdText))
        return false;
    const CString sql = u"Select ACTEVN, ACTACT, ACTPAR, ACTORD, ACTIDA From " + projectPrefix +
                        u"MFACT Where ACTIDJ = CAST(? AS INTEGER) And ACTIDC = CAST(? AS INTEGER)"
                        u" And ACTEVN Not Like 'X%' COLLATE NOCASE And ACTEVN Not Like 'V%' COLLATE NOCASE"
                        u" And ACTEVN Not Like 'S%' COLLATE NOCASE Order By ACTORD Asc";
    Query query(database);
    if (!query.ExecuteWithValues(sql, {pageIdText, CString::Formatted(u"%d", controlId)}, true))
        return false;
    for (bool row = query.MoveFirst(); row; row = query.MoveNext()) {
        CommandArgs args;
        args.actionId = StringToInt(query.GetField(4));
        args.parameters = query.GetField(2);
        rows.records.push_back(std::move(args));
        rows.codes.push_back(StringToInt(query.GetField(1)));
        keyCodes.push_back(StringToInt(query.GetField(0)));
    }
    return true;
}

void ShowActionMessage(const CString& text)
{
    ShowMessage(text);
}

bool RaiseEvent(ActionPage& page, CString pageIdText, int32_t controlId, CString eventCode, CString startTrace,
                CString endTrace, uint8_t* endedFlag, bool refresh)
{
    if (!page.AreEventsEnabled())
        return false;
    ActionRows rows;
    if (!ReadEventActions(page.Environment().projectDatabase, page.GetProjectPrefix(), pageIdText, &controlId,
                          eventCode, rows)) {
        ShowMessage(kActionsReadErrorMessage);
        return false;
    }
    if (rows.records.empty())
        return false;
    // An event raised by the actions of an event (command 77, a plane change, a focus
    // move, a value set) runs inside that list. Too deep, or raised again inside itself
    // once the chain's work is spent (an event that raises itself twice), it is refused.
    const auto refuse = [&] {
        ReportRefusedNesting(kRefusedEventsMessage + eventCode + kRefusedEventsMessageEnd, kNestedRunsLocation,
                             nullptr, 0);
        if (endedFlag != nullptr)
            *endedFlag = 0;
        return false;
    };
    if (CallChainFull())
        return refuse();
    const ChainedEntry chained(&page, controlId, eventCode, false);
    if (chained.Refused())
        return refuse();
    return ExecuteActions(page, rows.records, rows.codes, controlId, std::move(startTrace), std::move(endTrace), 0,
                          {}, endedFlag, nullptr, nullptr, refresh);
}

uint8_t RunNamedEventActions(ActionPage& page, CString eventCode, CString pageIdText, int32_t controlId,
                             std::unique_ptr<ExecutionContext> context, PageReturnValues* returnValues,
                             bool refresh)
{
    const CString prefix = context ? context->GetProjectPrefix() : page.GetProjectPrefix();
    ActionRows rows;
    if (!ReadEventActions(page.Environment().projectDatabase, prefix, pageIdText, nullptr, eventCode, rows)) {
        ShowMessage(kActionSetReadErrorMessage);
        return 0;
    }
    if (rows.records.empty())
        return 0;
    uint8_t ended = 0;
    ExecuteActions(page, rows.records, rows.codes, controlId, CString(), CString(), 0, {}, &ended,
                   std::move(context), returnValues, refresh);
    return ended;
}
