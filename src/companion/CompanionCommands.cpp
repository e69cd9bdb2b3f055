// Commands 317 to 320 over the request channel: fields evaluated first, then the channel
// operation, then the results stored into the references (code and type as numbers,
// values as written) or the failure reported.
#include "companion/CompanionCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "companion/CompanionChannel.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"

using namespace command_support;

namespace {

// Each command has its own prefix, ending in ";", and Finish appends the channel's location to it.
// A command 317 that times out at "6.7" is reported with code -1 at "1.1122;6.7".
constexpr const char16_t* kWaitLocation = u"1.1122;";
constexpr const char16_t* kAnswerLocation = u"1.1123;";
constexpr const char16_t* kSendLocation = u"1.1124;";
constexpr const char16_t* kWaitAnswerLocation = u"1.1202;";

// The reference fields of a reply: code, type and the nine values, from `first` on.
struct ReplyTargets {
    // These hold the field texts that name where the results go, not the values themselves.
    CString code;
    CString type;
    CompanionValues values;
};

// Takes eleven consecutive fields without evaluating them, because Finish needs the reference and
// not its present value. With `first` 2 the code is field 2, the type field 3 and the values
// fields 4 to 12.
ReplyTargets TargetsAt(const std::vector<CString>& fields, size_t first)
{
    ReplyTargets targets{FieldAt(fields, first), FieldAt(fields, first + 1), {}};
    for (size_t index = 0; index < kCompanionValueCount; ++index)
        targets.values[index] = FieldAt(fields, first + 2 + index);
    return targets;
}

// The nine text fields from `first` on, evaluated.
CompanionValues EvaluateValues(CMyFormDlg& page, const std::vector<CString>& fields, size_t first,
                               ExecutionContext* context)
{
    CompanionValues values;
    for (size_t index = 0; index < kCompanionValueCount; ++index)
        values[index] = EvaluateTextField(page, FieldAt(fields, first + index), context);
    return values;
}

// Evaluates the field to text first and then converts that text, so a timeout or code may be an
// expression.
int32_t EvaluateNumber(CMyFormDlg& page, const std::vector<CString>& fields, size_t index, ExecutionContext* context)
{
    return StringToInt(EvaluateNumericField(page, FieldAt(fields, index), context));
}

// Reports a failure, or stores the reply and clears the record.
void Finish(CMyFormDlg& page, const CommandArgs& args, const CString& error, const CompanionFailure& failure,
            const char16_t* prefix, const ReplyTargets* targets, const CompanionMessage* reply)
{
    // Leaving here keeps a partly read message out of the project: the channel may have filled the
    // code and some values before a later field failed, and no reference is touched then.
    if (!error.IsEmpty()) {
        SetError(Errors(args), failure.code, error, prefix + failure.location, args.actionId);
        return;
    }
    // `reply` is read only under this test, so a caller that passes targets must pass a reply too;
    // command 318 passes null for both.
    if (targets != nullptr) {
        AssignToReference(page, targets->code, IntToString(reply->code), true, false, args.context);
        AssignToReference(page, targets->type, IntToString(reply->type), true, false, args.context);
        for (size_t index = 0; index < kCompanionValueCount; ++index)
            AssignToReference(page, targets->values[index], reply->values[index], true, true, args.context);
    }
    Succeed(args);
}

}  // namespace

// Blocks its thread until the companion sets the request event, the timeout passes or the page
// stops. A success here creates the events and connection that 318, 319 and 320 require.
int32_t CmdWaitForCompanionRequest(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString file = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    // Zero or a negative number waits without limit.
    const int32_t timeout = EvaluateNumber(*page, fields, 1, args.context);
    const ReplyTargets targets = TargetsAt(fields, 2);
    CompanionMessage request;
    CompanionFailure failure;
    const CString error =
        WaitForCompanionRequest(*page->appState, page->GetSafeHwnd(), file, timeout, request, failure);
    Finish(*page, args, error, failure, kWaitLocation, &targets, &request);
    return 0;
}

// Does not wait: it writes the code and nine values, and the answer event is set only once all ten
// writes succeeded.
int32_t CmdAnswerCompanionRequest(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t code = EvaluateNumber(*page, fields, 0, args.context);
    const CompanionValues values = EvaluateValues(*page, fields, 1, args.context);
    CompanionFailure failure;
    const CString error = AnswerCompanionRequest(*page->appState, code, values, failure);
    Finish(*page, args, error, failure, kAnswerLocation, nullptr, nullptr);
    return 0;
}

// Field layout: 0 timeout, 1 code, 2 to 10 the values sent, 11 to 21 the reply references. Codes 4
// and 7 leave the companion's window where it is.
int32_t CmdSendCompanionRequest(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t timeout = EvaluateNumber(*page, fields, 0, args.context);
    const int32_t code = EvaluateNumber(*page, fields, 1, args.context);
    const CompanionValues values = EvaluateValues(*page, fields, 2, args.context);
    // Starts at 11 because the nine values sent begin at field 2; a change to the value count
    // moves this index.
    const ReplyTargets targets = TargetsAt(fields, 11);
    CompanionMessage reply;
    CompanionFailure failure;
    const CString error =
        SendCompanionRequest(*page->appState, page->GetSafeHwnd(), timeout, false, code, values, reply, failure);
    Finish(*page, args, error, failure, kSendLocation, &targets, &reply);
    // The companion may have shown the task bar; the page hides it again unless it keeps it.
    HideTaskBar(*page);
    return 0;
}

// Shares the send operation but writes nothing and sets no event. Without an earlier initialised
// channel it fails at once, for example at "1.1202;6.25" when the request event is absent.
int32_t CmdWaitForCompanionAnswer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t timeout = EvaluateNumber(*page, fields, 0, args.context);
    const ReplyTargets targets = TargetsAt(fields, 1);
    CompanionMessage reply;
    CompanionFailure failure;
    // With waitOnly true the code 0 and the empty values are never stored; the 0 still matters,
    // since it is neither 4 nor 7 and so the companion is brought to the front.
    const CString error = SendCompanionRequest(*page->appState, page->GetSafeHwnd(), timeout, true, 0,
                                               CompanionValues{}, reply, failure);
    Finish(*page, args, error, failure, kWaitAnswerLocation, &targets, &reply);
    return 0;
}
