// Reading MFACT for an event or an action set and running the rows with the executor.
// A page's rows are read once, with the page id as a bound value (only the project
// prefix, a checked name, is part of the SQL text), and kept by event code while the
// project database stays unchanged: an event then costs a look-up, not a scan of MFACT,
// which holds no index the program could rely on.
#include "actions/RaiseEvent.h"

#include "actions/Executor.h"
#include "foundation/Conversions.h"
#include "platform/Threads.h"
#include "runtime/ChangeStamp.h"
#include "runtime/ConnectionLock.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// The pages whose actions are kept at once (the open pages, the project's global sets
// and a few pages left before).
constexpr size_t kKeptPages = 32;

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

// The key of an event code under SQLite's NOCASE equality, which folds ASCII letters only
// and ends its comparison at the first zero byte: two codes are equal when they have the
// same length and the same folded bytes up to and including the first zero byte.
std::string EventKey(std::string_view code)
{
    std::string key;
    key.reserve(code.size() + 12);
    for (const char byte : code) {
        key.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
        if (byte == '\0')
            break;
    }
    key.push_back('\x01');
    key += std::to_string(code.size());
    return key;
}

// One MFACT row of a page.
struct PageAction {
    bool controlKnown = false;  // ACTIDC holds a whole number, which is controlId
    int64_t controlId = 0;
    int32_t code = 0;
    CommandArgs args;
};

// The MFACT rows of one page (ACTIDJ) of one connection and project prefix, in ACTORD
// order, with the rows of each event code; valid while the connection's stamp is the
// one taken before they were read.
struct PageActions {
    uint64_t generation = 0;
    std::string prefix;
    std::string pageId;
    ChangeStamp stamp;
    std::vector<PageAction> rows;
    std::unordered_map<std::string, std::vector<uint32_t>> byEvent;  // row numbers, in order
};

class PageActionCache {
public:
    std::shared_ptr<const PageActions> Find(uint64_t generation, const std::string& prefix,
                                            const std::string& pageId, const ChangeStamp& stamp)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            const PageActions& page = **it;
            if (page.generation == generation && page.pageId == pageId && page.prefix == prefix) {
                if (!(page.stamp == stamp)) {
                    m_pages.erase(it);  // the database changed since
                    return nullptr;
                }
                m_pages.splice(m_pages.begin(), m_pages, it);
                return m_pages.front();
            }
        }
        return nullptr;
    }
    void Keep(std::shared_ptr<const PageActions> page)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_pages, [&](const std::shared_ptr<const PageActions>& kept) {
            return kept->generation == page->generation && kept->pageId == page->pageId &&
                   kept->prefix == page->prefix;
        });
        m_pages.push_front(std::move(page));
        while (m_pages.size() > kKeptPages)
            m_pages.pop_back();
    }

private:
    std::mutex m_mutex;
    std::list<std::shared_ptr<const PageActions>> m_pages;  // used most recently first
};

PageActionCache& KeptPageActions()
{
    static PageActionCache cache;
    return cache;
}

int64_t WholeNumber(std::string_view text)
{
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Reads the rows of one page; call with the connection's mutex held, after the stamp.
// The columns that the event's own query compared in SQL come with what makes the same
// comparison in memory: whether ACTIDC equals a whole number (and which), and whether
// ACTEVN is a text (a number, a blob or NULL equals no event code).
std::shared_ptr<PageActions> ReadPageActions(Database& database, const CString& projectPrefix,
                                             const CString& pageIdText)
{
    const std::string sql =
        "Select ACTACT, ACTPAR, ACTIDA, ACTIDC = CAST(ACTIDC AS INTEGER), CAST(ACTIDC AS INTEGER), "
        "typeof(ACTEVN) = 'text', ACTEVN From " +
        projectPrefix.ToUtf8() + "MFACT Where ACTIDJ = CAST(? AS INTEGER) Order By ACTORD Asc";
    auto page = std::make_shared<PageActions>();
    const bool read =
        database.RunKeptQuery(sql, {pageIdText}, [&page](std::span<const std::string_view> columns) {
            PageAction action;
            action.args.actionId = StringToInt(CString::FromUtf8(columns[2]));
            action.args.parameters = CString::FromUtf8(columns[1]);
            action.code = StringToInt(CString::FromUtf8(columns[0]));
            action.controlKnown = columns[3] == "1";
            action.controlId = WholeNumber(columns[4]);
            const auto number = static_cast<uint32_t>(page->rows.size());
            if (columns[5] == "1")
                page->byEvent[EventKey(columns[6])].push_back(number);
            page->rows.push_back(std::move(action));
        });
    return read ? page : nullptr;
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

// differs: event-codes-bound
bool ReadEventActions(Database* database, const CString& projectPrefix, const CString& pageIdText,
                      const int32_t* controlId, const CString& eventCode, ActionRows& rows)
{
    rows.records.clear();
    rows.codes.clear();
    if (database == nullptr || !IsProjectPrefix(projectPrefix) || !IsWholeNumber(pageIdText))
        return false;

    if (!database->IsConnected())
        database->Reopen();
    if (!database->IsConnected())
        return false;
    std::shared_ptr<const PageActions> page;
    {
        ConnectionLock lock(database->Handle());
        ChangeStamp stamp;
        if (!ReadChangeStamp(*database, stamp))
            return false;
        const std::string prefix = projectPrefix.ToUtf8();
        const std::string pageId = pageIdText.ToUtf8();
        page = KeptPageActions().Find(database->OpenGeneration(), prefix, pageId, stamp);
        if (page == nullptr) {
            std::shared_ptr<PageActions> read = ReadPageActions(*database, projectPrefix, pageIdText);
            if (read == nullptr)
                return false;
            read->generation = database->OpenGeneration();
            read->prefix = prefix;
            read->pageId = pageId;
            read->stamp = std::move(stamp);
            KeptPageActions().Keep(read);
            page = std::move(read);
        }
    }
    const auto event = page->byEvent.find(EventKey(eventCode.ToUtf8()));
    if (event == page->byEvent.end())
        return true;
    for (const uint32_t number : event->second) {
        const PageAction& action = page->rows[number];
        if (controlId != nullptr && !(action.controlKnown && action.controlId == *controlId))
            continue;
        rows.records.push_back(action.args);
        rows.codes.push_back(action.code);
    }
    return true;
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
    // Raised by a set's work that the page's thread serves while it sleeps or waits (a
    // focus move or control write during a plain WAIT or a lock's enter), the event runs
    // after the wait, in the order raised, never inside the list that sleeps. What a
    // device's thread delivers to the page during a wait still runs there.
    if (platform::ServingInsideWait() && RunningHandedWork()) {
        ActionPage* const target = &page;
        const bool queued = page.RunAfterWait([target, pageIdText, controlId, eventCode, startTrace, endTrace, refresh] {
            RaiseEvent(*target, pageIdText, controlId, eventCode, startTrace, endTrace, nullptr, refresh);
        });
        if (queued) {
            if (endedFlag != nullptr)
                *endedFlag = 0;
            return true;
        }
    }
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
