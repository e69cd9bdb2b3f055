/*
 * Carries out page actions whose parameter text names a control or the page: the text is cut at
 * U+0002, its expressions are evaluated on the page, and the control is then read or changed.
 * Value assignment takes a path of its own: its entry points meet in one RunAssignValue overload,
 * which works from a cut form kept in a cache per thread. The two tag commands share a lookup in
 * two steps, first bringing the reference to the form CTRL(n), then finding the control. Each step
 * reports its own failure, so the commands just return 0 after it.
 */
#include "actions/ControlReferenceCommands.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "expressions/CompiledChain.h"
#include "expressions/ParsedTextCache.h"
#include "foundation/Conversions.h"
#include "foundation/RuntimeHelpers.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageCommands.h"
#include "pages/PageEntrySelection.h"
#include "pages/PageScaling.h"
#include "platform/ui/Edit.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kControlNotFoundError = -17;

// Fields count from 0, so n = 1 is the text between the first and the second U+0002.
CString Field(const CString& parameters, int n)
{
    return GetDelimitedField(parameters, n, u'\x02');
}

// The number inside the parentheses: "CTRL(12)" gives 12.
int32_t ControlIdField(const CString& field)
{
    return StringToInt(ExtractBetween(u"CTRL(", field, u")", true));
}

int32_t IntField(CMyFormDlg& page, const CString& expression, ExecutionContext* context)
{
    return StringToInt(EvaluateNumericField(page, expression, context));
}

// An action can come without a context; the record is then null, and that null is handed on to
// SetError and ClearError.
ErrorRecord* RecordOf(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

CString NotFoundMessage(const CString& name)
{
    return u"Control \"" + name + u"\"not found!";
}

// The control reference of the tag commands as "CTRL(n)": CURRENTCTRL names the control
// of the running event, DYN_CTRL(expr) the control whose name the expression gives.
// False, with -17 reported, when no control has that name.
bool ResolveTagReference(CMyFormDlg& page, const CommandArgs& args, int32_t currentControl,
                         const char16_t* nameLocation, CString& reference)
{
    // A reference that is neither CURRENTCTRL nor DYN_CTRL leaves here unchanged and counts as
    // resolved; whether it names a control shows only in FindTagControl.
    reference = Field(args.parameters, 0);
    if (reference.CompareNoCase(u"CURRENTCTRL") == 0) {
        // For a page event the id is -2, so the reference becomes "CTRL(-2)".
        reference = u"CTRL(" + IntToString(currentControl) + u")";
    } else if (reference.GetLength() >= 8 && reference.Left(8).CompareNoCase(u"DYN_CTRL") == 0) {
        // Cuts off the 9 characters "DYN_CTRL(" and the closing parenthesis. "DYN_CTRL(ab)" has 12
        // characters, so Mid(9, 2) gives "ab". With 10 characters or fewer nothing lies between
        // the parentheses, and the empty expression is still evaluated and looked up.
        const CString expression = reference.GetLength() > 10 ? reference.Mid(9, reference.GetLength() - 10) : CString();
        const CString name = EvaluateTextField(page, expression, args.context);
        const int32_t id = page.FindControlIdByName(name);
        // A negative id means that no control has the name. The message carries the evaluated
        // name, not the expression, so it shows what was really searched for.
        if (id < 0) {
            SetError(RecordOf(args), kControlNotFoundError, NotFoundMessage(name), nameLocation, args.actionId);
            return false;
        }
        reference = u"CTRL(" + IntToString(id) + u")";
    }
    return true;
}

// The control a resolved reference names among the page's own controls; reports -17 and
// gives null when there is none.
ControlBase* FindTagControl(CMyFormDlg& page, const CommandArgs& args, const CString& reference)
{
    ControlBase* control = page.Controls() != nullptr ? page.Controls()->FindOwnControl(ControlIdField(reference)) : nullptr;
    // By now the name is no longer known, so the message quotes the reference itself, such as
    // CTRL(7).
    if (control == nullptr)
        SetError(RecordOf(args), kControlNotFoundError, NotFoundMessage(reference), u"1.1446", args.actionId);
    return control;
}

// The fields of a value assignment cut once per parameter text: the targets (up to the
// first empty one when several are separated by U+0004), the text flag and the value
// expression. CURRENTCTRL (any case) stands for the control of the event of each run.
// A numeric value keeps its expression's chain as pages cut it (the usual marker, the
// field's depth), so a run does not look it up again.
struct ParsedAssignment {
    struct Target {
        bool currentControl = false;
        // Left at its default when currentControl is set: the control differs from run to run, so
        // it can't be part of a cached form.
        ParsedReference reference;
    };
    std::vector<Target> targets;
    bool isText = false;
    CString expression;
    // Null for a text value. It belongs to the cached form and is shared by later runs, hence
    // const.
    std::unique_ptr<const CompiledChain> numericChain;
};

// The marker a page's expressions are cut with unless the page says otherwise.
constexpr char16_t kUsualMarker = u'\x11';

ParsedAssignment ParseAssignment(const CString& parameters)
{
    ParsedAssignment assignment;
    Tokenizer fields(parameters, u'\x02');
    const CString targetField = fields.NextToken();
    // Exactly "1" marks a text; any other content makes the value numeric.
    assignment.isText = fields.NextToken() == CString(u"1");
    assignment.expression = fields.NextToken();
    if (!assignment.isText)
        assignment.numericChain =
            std::make_unique<const CompiledChain>(CompileChain(assignment.expression, kUsualMarker, 1));

    std::vector<CString> targets;
    // Without a U+0004 the whole field is one target, even when it is empty. With separators an
    // empty part ends the list: A, U+0004, U+0004, B assigns to A alone, and a field that starts
    // with U+0004 has no target at all.
    if (targetField.Find(u'\x04') >= 0) {
        Tokenizer parts(targetField, u'\x04');
        while (parts.HasMoreTokens()) {
            CString target = parts.NextToken();
            if (target.IsEmpty())
                break;
            targets.push_back(std::move(target));
        }
    } else {
        targets.push_back(targetField);
    }
    for (const CString& text : targets) {
        ParsedAssignment::Target target;
        target.currentControl = text.CompareNoCase(CString(u"CURRENTCTRL")) == 0;
        if (!target.currentControl)
            target.reference = ParseReference(text);
        assignment.targets.push_back(std::move(target));
    }
    return assignment;
}

ParsedTextCache<ParsedAssignment>::Held FindParsedAssignment(const CString& parameters)
{
    // One cache per thread, so lists running on different threads share no entries and need no
    // lock here.
    thread_local ParsedTextCache<ParsedAssignment> assignments;
    return assignments.Find(parameters, ParseAssignment);
}

}  // namespace

// The page must not be null: it is dereferenced at once, unlike in the other commands, which
// return 0 for a null page.
std::int32_t CmdAssignValue(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return RunAssignValue(*page, args, call.controlId);
}

std::int32_t AssignValueOnRecord(CMyFormDlg* page, const CommandArgs& record, ExecutionContext* context,
                                 const CommandCall& call)
{
    return RunAssignValue(*page, record.parameters, context, call.controlId);
}

std::int32_t RunAssignValue(ActionPage& page, const CommandArgs& args, std::int32_t controlId)
{
    return RunAssignValue(page, args.parameters, args.context, controlId);
}

std::int32_t RunAssignValue(ActionPage& page, const CString& parameters, ExecutionContext* context,
                            std::int32_t controlId)
{
    // The parameter text is not read after this: the cut form is held for the whole call.
    const auto assignment = FindParsedAssignment(parameters);
    const CompiledChain* const chain = assignment->numericChain.get();
    // Evaluated once, before the first target is written, so all targets get the same value even
    // when one of them is read by the expression. The ready chain was cut with the usual marker
    // and fits only a page that uses the same one; otherwise the expression is evaluated from its
    // text.
    const CString value =
        assignment->isText ? EvaluateTextField(page, assignment->expression, context)
        : chain != nullptr && chain->marker == page.Expressions().GetMarker()
            ? EvaluateNumericField(page, assignment->expression, *chain, context)
            : EvaluateNumericField(page, assignment->expression, context);
    for (const ParsedAssignment::Target& target : assignment->targets) {
        if (target.currentControl) {
            ParsedReference current;
            current.kind = ParsedReference::Kind::Control;
            current.index = controlId;
            AssignToReference(page, current, value, true, assignment->isText, context);
        } else {
            AssignToReference(page, target.reference, value, true, assignment->isText, context);
        }
    }
    return 0;
}

std::int32_t CmdGetControlTag(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page == nullptr)
        return 0;
    CString reference;
    if (!ResolveTagReference(*page, args, call.controlId, u"1.1885", reference))
        return 0;
    ControlBase* control = FindTagControl(*page, args, reference);
    if (control == nullptr)
        return 0;
    // Reached only with a control in hand: after a failed lookup the target keeps its old value
    // and the -17 stays in the record.
    AssignToReference(*page, Field(args.parameters, 1), control->tagText, true, true, args.context);
    // Comes last, so a successful run doesn't leave the error of an earlier action behind.
    ClearError(RecordOf(args));
    return 0;
}

std::int32_t CmdSetControlTag(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (page == nullptr)
        return 0;
    CString reference;
    if (!ResolveTagReference(*page, args, call.controlId, u"1.1884", reference))
        return 0;
    // The value is evaluated before the control is looked up: its expression runs even
    // when no control takes it.
    const CString value = EvaluateTextField(*page, Field(args.parameters, 1), args.context);
    ControlBase* control = FindTagControl(*page, args, reference);
    if (control == nullptr)
        return 0;
    control->tagText = value;
    ClearError(RecordOf(args));
    return 0;
}

std::int32_t CmdGetControlText(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    const int32_t id = ControlIdField(Field(args.parameters, 0));
    ControlBase* control = nullptr;
    // Bound labels are searched first, so a label wins over another control with the same id. If
    // neither search finds one, the target stays as it was and no error is reported.
    for (const auto& label : page->Controls()->ControlsOfType(static_cast<int32_t>(ControlType::BoundLabel))) {
        if (label->id == id) {
            control = label.get();
            break;
        }
    }
    if (control == nullptr)
        control = page->Controls()->FindControlById(id);
    if (control != nullptr)
        AssignToReference(*page, Field(args.parameters, 1), control->GetText(), true, true, args.context);
    return 0;
}

std::int32_t CmdSelectInputText(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    ControlBase* input = page->Controls()->FindControlByIdAndType(ControlIdField(Field(args.parameters, 0)),
                                                                   static_cast<int32_t>(ControlType::Input));
    // Both limits are evaluated before the window is checked, so their expressions run even when
    // there is no Input to select in.
    const int32_t first = IntField(*page, Field(args.parameters, 1), args.context);
    const int32_t end = IntField(*page, Field(args.parameters, 2), args.context);
    ui::Window* window = input != nullptr ? input->GetWindow() : nullptr;
    if (window == nullptr)
        return 0;
    window->SetFocus();
    // Positions count from 0 and the end is excluded: 2 and 5 select the third to the fifth
    // character. Setting the selection doesn't scroll the field, so the next message brings the
    // caret into view.
    window->SendMessage(ui::EM_SETSEL, static_cast<ui::WPARAM>(first), static_cast<ui::LPARAM>(end));
    window->SendMessage(ui::EM_SCROLLCARET, 0, 0);
    return 0;
}

std::int32_t CmdBlink(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CString target = Field(args.parameters, 0);
    // Any result other than "1" is a stop. The colours, interval and count are evaluated for a
    // stop too.
    const bool start = EvaluateNumericField(*page, Field(args.parameters, 1), args.context) == u"1";
    const CString color1 = EvaluateTextField(*page, Field(args.parameters, 2), args.context);
    const CString color2 = EvaluateTextField(*page, Field(args.parameters, 3), args.context);
    const int32_t interval = IntField(*page, Field(args.parameters, 4), args.context);
    const int32_t count = IntField(*page, Field(args.parameters, 5), args.context);
    // From now on closing the page stops every blink of the page and its controls.
    page->MarkPageBlinkStarted();
    // Only the first four characters count, in any case, so "form" means the page as well. A count
    // of 0 or less becomes -1 for the page.
    if (target.GetLength() >= 4 && target.Left(4).CompareNoCase(u"FORM") == 0) {
        // A start while the page blinks restarts it; a stop waits for the thread's end.
        if (start)
            page->StartPageBlink(ColorFromStringOrWhite(color1), ColorFromStringOrWhite(color2), interval,
                                 count <= 0 ? -1 : count);
        else
            page->StopPageBlink();
        return 0;
    }
    if (page->Controls() == nullptr)
        return 0;
    // A control gets the colour texts and the count as evaluated, without the conversion done for
    // the page.
    if (ControlBase* control = page->Controls()->FindControlById(ControlIdField(target)))
        control->Blink(start, color1, color2, interval, count);
    return 0;
}

std::int32_t CmdClearDrawArea(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    ControlBase* draw = page->Controls()->FindDrawControlById(ControlIdField(Field(args.parameters, 0)));
    if (draw == nullptr)
        return 0;
    // The parameters are in design units and the draw area is in screen units. Each value must go
    // with its own axis, x and width horizontal, y and height vertical, as the two scales may
    // differ.
    const int32_t x = ScaleToScreen(*page, IntField(*page, Field(args.parameters, 1), args.context), kAxisHorizontal);
    const int32_t y = ScaleToScreen(*page, IntField(*page, Field(args.parameters, 2), args.context), kAxisVertical);
    const int32_t width = ScaleToScreen(*page, IntField(*page, Field(args.parameters, 3), args.context), kAxisHorizontal);
    const int32_t height = ScaleToScreen(*page, IntField(*page, Field(args.parameters, 4), args.context), kAxisVertical);
    draw->ClearDrawArea(x, y, width, height);
    // The area is cleared and the control marked as changed even when it has no window; only the
    // repaint is left out then.
    if (ui::Window* window = draw->GetWindow())
        window->Invalidate(ui::TRUE);
    page->MarkControlChanged(draw->id);
    return 0;
}

std::int32_t CmdControlReference(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->Controls() == nullptr)
        return 0;
    const CString& parameters = args.parameters;
    // Cut by hand instead of with Field, because the argument may itself contain U+0002: all that
    // follows the second separator belongs to it. CTRL(5), U+0002, A, U+0002, x, U+0002, y gives
    // the operation A and the argument x, U+0002, y. With fewer than two separators nothing is
    // done.
    const int first = parameters.Find(u'\x02');
    const int second = first < 0 ? -1 : parameters.Find(u'\x02', first + 1);
    if (second < 0)
        return 0;
    const CString idText = ExtractBetween(u"CTRL(", parameters.Left(first), u")", true);
    const CString operation = parameters.Mid(first + 1, 1);
    const CString argument = parameters.Mid(second + 1);
    return SelectControlEntryById(*page, idText, operation, argument, page->Controls(), args.context) ? 1 : 0;
}
