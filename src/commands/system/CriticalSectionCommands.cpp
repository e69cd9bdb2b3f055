// The CRIT_SEC(n) commands over the application state's ten platform mutexes.
#include "commands/system/CriticalSectionCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

using namespace command_support;

namespace {

// Turns a CRIT_SEC(n) reference into a mutex of the application state and takes, releases or
// probes it. The three commands go through LockOf, which gets the number from
// CriticalSectionNumber and yields null for an unusable one; each then reports -6 with its own
// location. The mutexes are shared state, so a thread that entered must also be the one that
// leaves.
constexpr char16_t kInvalidId[] = u"Invalid critical section ID!";

// The lock of a reference, or null when the number is outside 1 to 10.
platform::Mutex* LockOf(CMyFormDlg& page, const CString& reference, ExecutionContext* context)
{
    const int number = CriticalSectionNumber(page, reference, context);
    // The range is checked before 1 is subtracted and the result cast: 0, the number of a text in
    // another form, would otherwise become a huge index. Number 10 takes element 9.
    if (page.appState == nullptr || number < 1 || number > kCriticalSectionCount)
        return nullptr;
    return page.appState->criticalSections[static_cast<size_t>(number - 1)].get();
}

// An abandoned mutex counts as taken because the wait makes the caller its owner in that case too;
// treating it as a failure would leave it held.
bool Taken(uint32_t result)
{
    return result == platform::kWaitObject0 || result == platform::kWaitAbandoned0;
}

}  // namespace

int CriticalSectionNumber(ActionPage& page, const CString& reference, ExecutionContext* context)
{
    const CString expression = ExtractBetween(u"CRIT_SEC(", reference, u")", true);
    if (expression.IsEmpty())
        return 0;
    return StringToInt(EvaluateNumericField(page, expression, context));
}

int32_t CmdEnterCriticalSection(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    platform::Mutex* lock = LockOf(*page, FieldAt(fields, 0), args.context);
    if (lock == nullptr) {
        Fail(args, -6, kInvalidId, u"1.882");
        return 0;
    }
    const int timeout = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 1), args.context));
    // A time-out of 0 waits without limit instead of trying once. A negative number turns very
    // large in the cast: -1 gives 4294967295.
    const uint32_t wait = timeout == 0 ? platform::kInfinite : static_cast<uint32_t>(timeout);
    // A set whose page ends stops waiting, as the time-out would.
    if (Taken(platform::WaitForSingleObjectUnlessStopped(*lock, wait)))
        Succeed(args);
    else
        Fail(args, -1, u"Error entering critical section or timeout expired!", u"1.883");
    return 0;
}

int32_t CmdLeaveCriticalSection(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    // The whole parameter text is the reference, with no further field to split off.
    platform::Mutex* lock = LockOf(*page, args.parameters, args.context);
    if (lock == nullptr) {
        Fail(args, -6, kInvalidId, u"1.884");
        return 0;
    }
    if (lock->Release())
        Succeed(args);
    else
        Fail(args, -1, u"Error leaving critical section!", u"1.885");
    return 0;
}

int32_t CmdTestCriticalSection(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    platform::Mutex* lock = LockOf(*page, FieldAt(fields, 0), args.context);
    if (lock == nullptr) {
        Fail(args, -6, kInvalidId, u"1.886");
        return 0;
    }
    // The test really takes a free lock, so it must release it at once or the calling thread would
    // stay its owner. A thread that already owns the lock can take it again and therefore gets
    // "0", as for a free one.
    const bool free = Taken(platform::WaitForSingleObject(*lock, 1));
    if (free)
        lock->Release();
    AssignToReference(*page, FieldAt(fields, 1), free ? u"0" : u"1", true, false, args.context);
    Succeed(args);
    return 0;
}
