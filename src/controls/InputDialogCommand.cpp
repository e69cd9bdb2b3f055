// The input dialog command: reads its fields, finds the target's start value, runs the
// dialog of its kind on the page's thread and writes the confirmed value back.
#include "controls/InputDialogCommand.h"

#include "actions/ExecutionContext.h"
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
#include "runtime/ErrorRecord.h"
#include "runtime/Variables.h"

#include <utility>
#include <vector>

namespace {

constexpr int kConfirmed = 5;
constexpr int kDefaultMaximumLength = 10000;
constexpr int kDefaultDecimalPlaces = 99;
constexpr const char16_t* kLocation = u"1.534";

enum class TargetKind { None, Input, Global, Local, Temporary };

// Where the value comes from and goes to.
struct Target {
    TargetKind kind = TargetKind::None;
    int index = -1;
    CMyEdit* input = nullptr;
    VariableTable* table = nullptr;
};

// The number between the keyword's "(" and the last character.
int IndexAfter(const CString& reference, int keywordLength)
{
    return StringToInt(reference.Mid(keywordLength, reference.GetLength() - keywordLength - 1));
}

Target ResolveTarget(CMyFormDlg& page, const CString& reference, ExecutionContext* context)
{
    Target target;
    CString upper = reference;
    upper.MakeUpper();
    if (upper.Left(4) == u"CTRL") {
        ControlBase* control = FindControlByIdShallow(page, IndexAfter(reference, 5));
        if (control != nullptr && control->type == static_cast<int32_t>(ControlType::Input)) {
            target.input = dynamic_cast<CMyEdit*>(control);
            if (target.input != nullptr)
                target.kind = TargetKind::Input;
        }
    } else if (upper.Left(3) == u"VAR") {
        target.index = IndexAfter(reference, 4);
        if (target.index >= 0 && target.index < kGlobalVariableCount) {
            if (context != nullptr && context->GetGlobalVariables() != nullptr)
                target.table = context->GetGlobalVariables();
            else if (page.appState != nullptr)
                target.table = ResolveVariableTable(page.appState->globals, page.projectPrefix).get();
            if (target.table != nullptr)
                target.kind = TargetKind::Global;
        }
    } else if (upper.Left(4) == u"LVAR") {
        target.index = IndexAfter(reference, 5);
        if (target.index >= 0 && target.index < kLocalVariableCount) {
            target.table = &page.localVariables;
            target.kind = TargetKind::Local;
        }
    } else if (upper.Left(4) == u"TVAR") {
        target.index = IndexAfter(reference, 5);
        if (context != nullptr && ExecutionContext::IsTemporaryIndex(target.index)) {
            target.table = &context->TemporaryVariables();
            target.kind = TargetKind::Temporary;
        }
    }
    return target;
}

CString StartValue(const Target& target)
{
    if (target.kind == TargetKind::Input)
        return target.input->GetValue();
    if (target.table != nullptr)
        return target.table->GetValue(target.index);
    return CString();
}

// A size factor from a percentage field; a field that gives no positive size keeps the
// dialog's designed size rather than a dialog of no size.
double SizeFactor(int percent)
{
    return percent > 0 ? percent / 100.0 : 1.0;
}

}  // namespace

std::int32_t CmdInputDialog(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    ExecutionContext* context = args.context;
    ErrorRecord* errors = context != nullptr ? context->GetErrorRecord() : nullptr;

    std::vector<CString> fields;
    Tokenizer tokens(args.parameters, u'\x02');
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    auto field = [&fields](size_t index) { return index < fields.size() ? fields[index] : CString(); };
    auto numeric = [&](size_t index) { return EvaluateNumericField(*page, field(index), context); };
    auto number = [&](size_t index) { return StringToInt(numeric(index)); };
    auto textField = [&](size_t index) { return EvaluateTextField(*page, field(index), context); };

    const int kind = StringToInt(field(0));
    const CString minimum = field(1).IsEmpty() ? CString() : numeric(1);
    const CString maximum = field(2).IsEmpty() ? CString() : numeric(2);
    const int decimals = field(3).IsEmpty() ? kDefaultDecimalPlaces : number(3);
    const CString reference = field(4);
    const bool password = number(5) == 1;
    const int keyboardState = number(6);
    const bool focusAfter = number(7) == 1;
    const double widthFactor = SizeFactor(number(8));
    const double heightFactor = SizeFactor(number(9));
    const bool signKey = number(10) == 1;
    const CString pattern = textField(11);
    const CString title = textField(12);
    const bool enterKey = number(13) == 1;
    std::array<CString, 7> captions;
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i] = EvaluateTextField(*page, state.keyboard.keyTexts[i], context);

    Target target = ResolveTarget(*page, reference, context);
    if (target.kind == TargetKind::Input) {
        if (target.input->IsReadOnly())
            return 0;
        // The dialog's focus changes raise none of the Input's events.
        target.input->SetDialogEdit(true);
    }
    CString value = StartValue(target);

    int result = 0;
    if (kind == 2) {
        NumericKeypadRequest request;
        request.title = title;
        request.okCaption = captions[0];
        request.cancelCaption = captions[1];
        request.decimalPlaces = decimals;
        request.integerOnly = decimals == 0;
        request.minimum = minimum;
        request.maximum = maximum;
        request.widthFactor = widthFactor;
        request.heightFactor = heightFactor;
        request.allowNegative = signKey;
        request.password = password;
        result = ShowNumericKeypad(state, request, value);
        if (result == kConfirmed) {
            const double entered = StringToDouble(value);
            if (!minimum.IsEmpty() && entered < StringToDouble(minimum))
                value = minimum;
            if (!maximum.IsEmpty() && entered > StringToDouble(maximum))
                value = maximum;
        }
    } else if (kind == 3 || kind == 4 || kind == 5) {
        DateTimeRequest request;
        request.showDate = kind != 4;
        request.showTime = kind != 3;
        request.title = title;
        request.okCaption = captions[0];
        request.cancelCaption = captions[1];
        request.horizontalFactor = widthFactor;
        request.verticalFactor = heightFactor;
        CString date;
        CString time;
        if (kind == 3) {
            date = ParseDateByPattern(value, pattern);
        } else if (kind == 4) {
            time = ParseTimeByPattern(value, pattern);
        } else {
            const CString both = ParseDateTimeByPattern(value, pattern);
            date = both.Left(8);
            time = both.Mid(8, 6);
        }
        result = ShowDateTimeDialog(state, request, date, time);
        if (result == kConfirmed) {
            if (kind == 3)
                value = date;
            else if (kind == 4)
                value = time;
            else
                value = date + time + u"000";
            if (!pattern.IsEmpty() && !value.IsEmpty())
                value = kind == 3 ? FormatDate(value, pattern)
                                  : (kind == 4 ? FormatTime(value, pattern) : FormatDateTime(value, pattern));
        }
    } else {
        KeyboardRequest request;
        request.title = title;
        request.captions = captions;
        request.keepTaskBar = page->taskBarShown;
        request.password = password;
        request.enterAllowed = enterKey;
        request.maxLength = maximum.IsEmpty() ? kDefaultMaximumLength : StringToInt(maximum);
        request.widthFactor = widthFactor;
        request.heightFactor = heightFactor;
        request.capsLock = keyboardState == 1 || keyboardState == 4;
        request.shift = keyboardState == 3 || keyboardState == 4;
        result = ShowKeyboardDialog(state, request, value);
    }

    if (result != kConfirmed) {
        SetError(errors, -8, u"User canceled!", kLocation, args.actionId);
        if (target.kind == TargetKind::Input)
            target.input->SetDialogEdit(false);
    } else {
        switch (target.kind) {
        case TargetKind::Input: {
            target.input->SetValue(value);
            target.input->SetDialogEdit(false);
            if (focusAfter && target.input->GetWindow() != nullptr)
                target.input->SetFocus();
            ClearError(errors);
            break;
        }
        case TargetKind::Global:
        case TargetKind::Local:
        case TargetKind::Temporary:
            // The slot keeps its type flag.
            target.table->Set(target.index, value, false, kVariableText);
            ClearError(errors);
            break;
        case TargetKind::None:
            // The value the user confirmed could not be stored anywhere.
            SetError(errors, -1, u"Invalid target reference!", kLocation, args.actionId);
            break;
        }
    }
    HideTaskBar(*page);
    return 0;
}
