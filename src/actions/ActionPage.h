// What the action interpreter needs of the page whose actions run, and of the
// application state behind it. The page window derives from `ActionPage`; tests use a
// fake. The lifetime token lets the executor find out, after a command returned, that
// the command destroyed the page, so that nothing touches the page again.
#pragma once

#include "platform/CString.h"
#include "runtime/ErrorRecord.h"
#include "runtime/TableHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMyFormDlg;
class Database;
class ExecutionContext;
class ExpressionEnvironment;
class GlobalVariables;
class ActionSetThreads;
class ProfileStamp;
class VariableTable;
struct NumberFormats;
struct ProjectFlags;


// The application state's part in a run: the global variables, the shared-error
// setting with the record and counters it shares, and the project database that the
// event raisers read MFACT from. Pointers may be null where a test needs none of it.
struct ActionEnvironment {
    GlobalVariables* globals = nullptr;
    // GLOBAL_KEYWORD_STATE: on, every run uses the three values below, so ERRORCODE,
    // RECORDCOUNT and POPUP carry over from one list to the next and into action sets;
    // off, each run gets a fresh record and counters of its own.
    bool sharedErrors = true;
    ErrorRecord* errorRecord = nullptr;
    int32_t* recordCount = nullptr;
    int32_t* popupResult = nullptr;
    Database* projectDatabase = nullptr;
    // The main project's name (what PRJ_NAME reads): a PRJ(name) of an action-set call or
    // a database command naming it means the main project's tables (the empty prefix).
    CString mainProjectName;
    // The running project's data database, and the host through which data sources reach
    // the databases, the linked projects, attachments and the server pool.
    Database* dataDatabase = nullptr;
    DataSourceHost* dataSources = nullptr;
    // The application state's settings that the database commands read and write:
    // the project's flags (filterless update and delete refusal, idle time, product
    // code) and number formats, the list of databases attached through profiles
    // (entries U+0002 + name + U+0003) and the profile stamp (local date YYYYMMDD and
    // time HHMMSS of the last change of a synchronisation profile, which the Tables and
    // Loopers of the pages watch). Null: none kept.
    ProjectFlags* projectFlags = nullptr;
    NumberFormats* numberFormats = nullptr;
    CString* attachedDatabases = nullptr;
    ProfileStamp* profileStamp = nullptr;
    // The owner of the threads of asynchronous action sets; without one such a call
    // runs nothing (as when the system refuses a thread).
    ActionSetThreads* actionSetThreads = nullptr;
    // Tells the run's end what work the end stopped could not keep (a line naming it and
    // why), so that the program's status says it. Empty: nobody is told.
    std::function<void(const CString& what)> noteLostAtEnd;
};

class ActionPage {
public:
    ActionPage() = default;
    ActionPage(const ActionPage&) = delete;
    ActionPage& operator=(const ActionPage&) = delete;
    virtual ~ActionPage() = default;

    // The page as the command functions receive it (the page window itself).
    virtual CMyFormDlg* CommandPage() = 0;
    virtual ActionEnvironment& Environment() = 0;

    // PAGIDJ of the page as text, and the prefix of its project's design tables (empty
    // for the main project, "<linked project>." otherwise).
    virtual CString GetPageIdText() const = 0;
    virtual CString GetProjectPrefix() const = 0;
    // Set while the page starts, just before its OpenForm event; no event runs before.
    virtual bool AreEventsEnabled() const = 0;

    // The idle timer is suspended while a list runs (under the page's critical section).
    virtual void SuspendIdleTimer() = 0;
    virtual void ResumeIdleTimer() = 0;

    // Open page returned 10 (go to a page): true when the go-to target is this page
    // (same page id and project prefix); otherwise the executor closes this page with
    // CloseForm and then ends its dialog with this close code.
    virtual bool IsGoToTarget() const = 0;
    virtual void EndDialog(int32_t closeCode) = 0;

    // The refresh after a list. The repaint-requested flag and the ";"-separated list of
    // changed control ids are page state that commands set; both are handed out and
    // cleared in one call.
    virtual bool TakeRepaintRequest() = 0;
    virtual CString TakeChangedControls() = 0;
    // Called for the refresh by a list that ends: true when the calling thread is not the
    // page's and the page was asked to do the refresh on its own thread (the default: a
    // page without a thread of its own refreshes at once).
    virtual bool PostRefreshToPageThread() { return false; }
    // Called for a command that works on the page's windows: when the calling thread is
    // not the page's, the page's thread runs `work` and the caller waits until it is done
    // (true; also when the page's window is gone and nothing could run it). False when the
    // caller may run it itself (the page's thread, or a page without a thread of its own).
    virtual bool RunOnPageThread(const std::function<void()>& /*work*/) { return false; }
    // Queues `run` on the page's thread behind what waits in its queue, to run when the
    // thread next reads it: an event raised while the thread serves work inside a wait.
    // False when the page cannot (called on another thread, no window): the caller runs it.
    virtual bool RunAfterWait(std::function<void()> /*run*/) { return false; }
    // Invalidates the whole page window without erasing the background.
    virtual void InvalidatePage() = 0;
    // Every Looper of the page with this id: visible-range markers to -1, items laid out.
    virtual void RelayoutLoopers(int32_t controlId) = 0;
    // Invalidates what carries the id: a control's window (with erase), else the page
    // area under a shape (without erase), else the buttons of a radio group.
    virtual void InvalidateControl(int32_t controlId) = 0;

    // Action-set timers TIMER(1..10) (index 0 to 9) whose set runs on its own thread:
    // the running flag is set before the thread starts; when the set's list is done,
    // the page clears it and, unless the timer was stopped meanwhile or now names
    // another set than eventCode ("P_" + n, upper case), sets the timer again.
    virtual void SetActionSetTimerRunning(int32_t timerIndex) = 0;
    virtual void ActionSetTimerFinished(int32_t timerIndex, const CString& eventCode) = 0;
    // The system refused the thread of a timer's asynchronous set: nothing ran. The
    // default treats it as a finished run, so the timer is set again.
    virtual void ActionSetThreadRefused(int32_t timerIndex, const CString& eventCode)
    {
        ActionSetTimerFinished(timerIndex, eventCode);
    }

    // ---- What the commands read and write of the page ----
    // Each default is a page without that part: no controls, no LVAR table, no table
    // handles, SQL references left as written.

    // The evaluators' view of the page (controls, variables, system variables). The
    // default reads nothing but TVAR and VAR through the context.
    virtual ExpressionEnvironment& Expressions();
    // LVAR(0..99) of the page; null when the page has none.
    virtual VariableTable* LocalVariableTable() { return nullptr; }
    // Gives control n (on the page or in its Loopers' current items) the value; false
    // when there is no such control.
    virtual bool SetControlValue(int32_t /*controlId*/, const CString& /*value*/) { return false; }
    // The page's table handles; null when it keeps none.
    virtual std::vector<TableHandle>* TableHandles() { return nullptr; }
    // The Table control of that id: its data rows (waiting for its background fill to
    // end) and whether a blank and a totals row follow them; false when the page has no
    // Table of that id. SelectTableRow selects a row and stores its cells into the
    // variables bound to the Table's columns.
    virtual bool GetTableRows(int32_t /*controlId*/, int32_t& /*rowCount*/, bool& /*hasTotals*/) { return false; }
    virtual void SelectTableRow(int32_t /*controlId*/, int32_t /*row*/) {}
    // The page's controls with their data bindings and values, in page order.
    virtual std::vector<BoundControl> BoundControls() { return {}; }
    // The references inside an SQL text replaced (variables by their values, FIELD( by
    // qualified names that join their tables to *sqlText). The default trims the text
    // and turns U+0005 into "'" but replaces no reference.
    virtual CString ExpandSqlReferences(const CString& text, CString* sqlText, bool quoteNames, bool noLockHint,
                                        const CString& tablePrefix, ExecutionContext* context);

    // Expires when the page is destroyed or calls `ReleaseLifetime` (its window went
    // away). Holders of the token never touch the page once it has expired.
    std::weak_ptr<const void> LifetimeToken() const { return m_lifetime; }

protected:
    void ReleaseLifetime() { m_lifetime.reset(); }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};
