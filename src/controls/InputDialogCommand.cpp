// The input dialog command: target, dialog by kind, result written back.
#include "controls/InputDialogCommand.h"

#include "actions/ReferenceAssignment.h"
#include "controls/CMyEdit.h"
#include "controls/DateTimeDialog.h"
#include "controls/KeyboardDialog.h"
#include "controls/NumericKeypadDialog.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageControlQueries.h"
#include "pages/PageScaling.h"
#include "runtime/AppState.h"
#include "platform/ui/Input.h"
#include "runtime/ErrorRecord.h"

#include <vector>

namespace {

// None stands for a reference that could not be resolved. The dialog still runs then, but its
// result is stored nowhere.
enum class TargetKind { None, Input, Global, Local, Run };

// The date and time dialog was confirmed with a part it could not read.
constexpr int kUnreadableDateTime = -5;

// Where the dialog's value comes from and goes to.
struct Target {
    // The index counts only for the three variable kinds and the input pointer only for Input. The
    // initial value is what the dialog opens with; it stays empty when nothing was resolved.
    TargetKind kind = TargetKind::None;
    int index = -1;
    CMyEdit* input = nullptr;
    CString initial;
};

// The index of "VAR(n)": the characters after the first four up to the last one.
int IndexAfter(const CString& reference, int skip)
{
    // The skip covers the name and the opening bracket, and the extra 1 drops the closing one.
    // "LVAR(7)" with skip 5 keeps 7 - 5 - 1 = 1 character, the "7".
    return StringToInt(reference.Mid(skip, reference.GetLength() - skip - 1));
}

// Turns the reference text into a target and reads its present value. The prefix is matched
// without regard to case. An unknown prefix, an index out of range or a missing control is not
// reported; it leaves the kind at None.
Target ResolveTarget(CMyFormDlg& page, const CString& reference, ExecutionContext* context)
{
    Target target;
    CString upper = reference;
    upper.MakeUpper();
    if (upper.Left(4) == u"CTRL") {
        // "CTRL(25)" has 8 characters, so 2 are taken from position 5: "25".
        const int id = StringToInt(reference.Mid(5, reference.GetLength() - 6));
        ControlBase* control = FindControlByIdShallow(page, id);
        if (control != nullptr && control->type == static_cast<int32_t>(ControlType::Input)) {
            target.kind = TargetKind::Input;
            // The type number alone does not prove the class, so the cast decides; if it fails,
            // the target falls back to None.
            target.input = dynamic_cast<CMyEdit*>(control);
            if (target.input == nullptr)
                target.kind = TargetKind::None;
            else
                target.initial = target.input->GetValue();
        }
    } else if (upper.Left(3) == u"VAR") {
        target.index = IndexAfter(reference, 4);
        // The run's own table of globals comes first; the page's application variables serve when
        // there is no context or it has none.
        const VariableTable* globals = context != nullptr && context->GetGlobalVariables() != nullptr
                                           ? context->GetGlobalVariables()
                                           : page.GetApplicationVariables();
        // Globals run from 0 to 999, while the local and temporary variables below stop at 99.
        if (target.index >= 0 && target.index <= 999 && globals != nullptr) {
            target.kind = TargetKind::Global;
            target.initial = globals->GetValue(target.index);
        }
    } else if (upper.Left(4) == u"LVAR") {
        target.index = IndexAfter(reference, 5);
        if (target.index >= 0 && target.index <= 99) {
            target.kind = TargetKind::Local;
            target.initial = page.localVariables.GetValue(target.index);
        }
    } else if (upper.Left(4) == u"TVAR") {
        target.index = IndexAfter(reference, 5);
        // Temporary variables live in the execution context, so without one there is no such
        // target.
        if (target.index >= 0 && target.index <= 99 && context != nullptr) {
            target.kind = TargetKind::Run;
            target.initial = context->TemporaryVariables().GetValue(target.index);
        }
    }
    return target;
}

// The keyboard captions of the project, evaluated now (OK, Cancel, Space, Caps Lock,
// Shift, Clear, Enter).
std::array<CString, 7> Captions(CMyFormDlg& page, ExecutionContext* context)
{
    // Without an application state the seven captions stay empty.
    std::array<CString, 7> captions;
    if (page.appState != nullptr)
        for (size_t i = 0; i < captions.size(); ++i)
            captions[i] = EvaluateTextField(page, page.appState->keyboard.keyTexts[i], context);
    return captions;
}

// Runs the keypad; the accepted value is kept within the minimum and maximum given.
int RunKeypad(AppState& state, const std::vector<CString>& fields, CMyFormDlg& page, ExecutionContext* context,
              const std::array<CString, 7>& captions, CString title, double width, double height, CString& value)
{
    // Field numbers count from 1, as in the command's description. A field past the end of the
    // list reads as empty, so trailing fields may be left out.
    const auto field = [&fields](size_t n) { return n - 1 < fields.size() ? fields[n - 1] : CString(); };
    NumericKeypadRequest request;
    request.title = title;
    request.okCaption = captions[0];
    request.cancelCaption = captions[1];
    // An empty bound is not evaluated, and the range check after the dialog skips a bound that is
    // empty.
    if (!field(2).IsEmpty())
        request.minimum = EvaluateNumericField(page, field(2), context);
    if (!field(3).IsEmpty())
        request.maximum = EvaluateNumericField(page, field(3), context);
    // Without a decimals field 99 places are allowed; an evaluated 0 makes the keypad take whole
    // numbers only.
    request.decimalPlaces = field(4).IsEmpty() ? 99 : StringToInt(EvaluateNumericField(page, field(4), context));
    request.integerOnly = request.decimalPlaces == 0;
    request.widthFactor = width;
    request.heightFactor = height;
    request.allowNegative = StringToInt(EvaluateNumericField(page, field(11), context)) == 1;
    request.password = StringToInt(EvaluateNumericField(page, field(6), context)) == 1;
    const int result = ShowNumericKeypad(state, request, value);
    // Result 5 is the accepted one; for others the range is not applied. With bounds 10 and 50, an
    // entered 7 becomes 10 and 80 becomes 50, stored as the bound's own text. The minimum is
    // tested first, so with the bounds swapped (50 and 10) an entered 30 becomes 50.
    if (result == 5) {
        const double number = StringToDouble(value);
        if (!request.minimum.IsEmpty() && number < StringToDouble(request.minimum))
            value = request.minimum;
        else if (!request.maximum.IsEmpty() && number > StringToDouble(request.maximum))
            value = request.maximum;
    }
    return result;
}

// Runs the date and time dialog with the value read through the pattern; the result in
// the pattern's form, or in the internal one without a pattern.
int RunDateTime(AppState& state, int kind, const CString& pattern, const std::array<CString, 7>& captions,
                CString title, double width, double height, CString& value)
{
    DateTimeRequest request;
    request.showDate = kind == 3 || kind == 5;
    request.showTime = kind == 4 || kind == 5;
    request.title = title;
    request.okCaption = captions[0];
    request.cancelCaption = captions[1];
    request.horizontalFactor = width;
    request.verticalFactor = height;
    // Only the parts the kind uses are filled; for kinds 3 and 4 the other one reaches the dialog
    // empty.
    CString date;
    CString time;
    if (kind == 3) {
        date = ParseDateByPattern(value, pattern);
    } else if (kind == 4) {
        time = ParseTimeByPattern(value, pattern);
    } else {
        // The parsed stamp holds the date in its first 8 characters and the time in the next 6.
        // Anything after them is dropped, and three zeros take its place when the result is put
        // together.
        const CString stamp = ParseDateTimeByPattern(value, pattern);
        date = stamp.Left(8);
        time = stamp.Mid(8, 6);
    }
    const int result = ShowDateTimeDialog(state, request, date, time);
    // Without acceptance the caller's value is left as it was.
    if (result != 5)
        return result;
    // For kind 5 the internal form has 8 + 6 + 3 = 17 digits. The digit check below must come
    // before the formatting, since a pattern may add separators that would fail it.
    if (kind == 3)
        value = date;
    else if (kind == 4)
        value = time;
    else
        value = date + time + u"000";
    // A part the dialog could not read comes back as a negative number: no date.
    for (int i = 0; i < value.GetLength(); ++i)
        if (value[i] < u'0' || value[i] > u'9')
            return kUnreadableDateTime;
    // An empty result passes the digit check and is returned empty, without formatting.
    if (!pattern.IsEmpty() && !value.IsEmpty())
        value = kind == 3 ? FormatDate(value, pattern) : kind == 4 ? FormatTime(value, pattern)
                                                                   : FormatDateTime(value, pattern);
    return result;
}

}  // namespace

std::int32_t CmdInputDialog(CMyFormDlg* page, CommandArgs args)
{
    // Neither this return nor the one for a read-only Input touches the error record or the task
    // bar.
    if (page == nullptr || page->appState == nullptr)
        return 0;
    ExecutionContext* context = args.context;
    std::vector<CString> fields;
    Tokenizer tokens(args.parameters, u'\x02');
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    const auto field = [&fields](size_t n) { return n - 1 < fields.size() ? fields[n - 1] : CString(); };
    // Evaluates the field's text before turning it into a number, unlike the kind below, which is
    // read as it stands.
    const auto number = [&](size_t n) { return StringToInt(EvaluateNumericField(*page, field(n), context)); };

    const int kind = StringToInt(field(1));
    Target target = ResolveTarget(*page, field(5), context);
    if (target.input != nullptr && target.input->IsReadOnly())
        return 0;
    // A size of 0 % (an empty field) would leave no dialog to use: the designed size.
    // differs: input-dialog-size-default
    const auto factor = [](int percent) { return percent > 0 ? percent / 100.0 : 1.0; };
    // 150 gives a factor of 1.5; 0 and negative percentages give 1.0.
    const double width = factor(number(9));
    const double height = factor(number(10));
    const CString pattern = EvaluateTextField(*page, field(12), context);
    const CString title = EvaluateTextField(*page, field(13), context);
    const std::array<CString, 7> captions = Captions(*page, context);

    // Every outcome after the dialog has to switch this off again, which is why each of the three
    // branches below does so for an Input.
    if (target.input != nullptr)
        target.input->SetDialogEdit(true);  // the focus moves around the dialog raise nothing
    // The dialogs work on this copy, so the target itself changes only in the branch for result 5.
    CString value = target.initial;
    int result = 0;
    AppState& state = *page->appState;
    if (kind == 2) {
        result = RunKeypad(state, fields, *page, context, captions, title, width, height, value);
    } else if (kind >= 3 && kind <= 5) {
        result = RunDateTime(state, kind, pattern, captions, title, width, height, value);
    } else {
        KeyboardRequest request;
        request.title = title;
        request.captions = captions;
        request.keepTaskBar = page->taskBarShown;
        request.password = number(6) == 1;
        request.enterAllowed = number(14) == 1;
        // An empty field means a limit of 10000 characters; a given one is evaluated.
        request.maxLength = field(3).IsEmpty() ? 10000 : number(3);
        const int state7 = number(7);
        request.capsLock = state7 == 1 || state7 == 4;
        request.shift = state7 == 3 || state7 == 4;
        request.widthFactor = width;
        request.heightFactor = height;
        result = ShowKeyboardDialog(state, request, value);
    }

    ErrorRecord* errors = context != nullptr ? context->GetErrorRecord() : nullptr;
    if (result == kUnreadableDateTime) {
        // Reported, and nothing stored: not a success with a broken value.
        // differs: input-date-refused
        SetError(errors, -1, u"Invalid date or time!", u"1.534", args.actionId);
        if (target.input != nullptr)
            target.input->SetDialogEdit(false);
    } else if (result == 5) {
        // Cleared before the value is stored, so an error recorded while storing would not be
        // wiped out.
        ClearError(errors);
        switch (target.kind) {
        case TargetKind::Input:
            // The value is set while the dialog flag is still on. The flag goes off before the
            // focus is set, so that focus change is no longer covered by it.
            target.input->SetValue(value);
            target.input->SetDialogEdit(false);
            if (number(8) == 1 && target.input->GetSafeHwnd())
                ui::SetFocus(target.input->GetSafeHwnd());
            break;
        case TargetKind::Global:
            // The reference is built again from the parsed index, so the assignment gets one plain
            // form however the field was written: "var(012)" arrives as "VAR(12)".
            AssignToReference(*page, u"VAR(" + IntToString(target.index) + u")", value, false, true, context);
            break;
        case TargetKind::Local:
            AssignToReference(*page, u"LVAR(" + IntToString(target.index) + u")", value, false, true, context);
            break;
        case TargetKind::Run:
            AssignToReference(*page, u"TVAR(" + IntToString(target.index) + u")", value, false, true, context);
            break;
        // Nothing is stored, yet the error record has been cleared as for a success.
        case TargetKind::None:
            break;
        }
    } else {
        // Reached by every result other than 5 and the unreadable date, not only by the Cancel
        // key.
        SetError(errors, -8, u"User canceled!", u"1.534", args.actionId);
        if (target.input != nullptr)
            target.input->SetDialogEdit(false);
    }
    // Runs after each outcome of a dialog, confirmed or not.
    HideTaskBar(*page);
    return 0;
}
