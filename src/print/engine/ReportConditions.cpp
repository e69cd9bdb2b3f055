// Report conditions: one comparison takes its left operand through FormatFieldValue and
// its right operand from the tag text (a quoted text or a memory-slot form); IA and IO
// combine two, EL inverts and /IF resets the flag. Conditions do not nest.
#include "print/engine/ReportConditions.h"

#include "foundation/Conversions.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/TagNames.h"

namespace {

// A separate code for each condition tag, so that a wrong argument count can be traced to its tag.
constexpr int kErrorIfCount = 19;
constexpr int kErrorAndCount = 20;
constexpr int kErrorOrCount = 21;
constexpr int kErrorEndIfCount = 22;
constexpr int kErrorElseCount = 1005;

bool Is(const CString& name, const char16_t* tag)
{
    return IsTagNamed(name, tag);
}

bool Is(TagKey key, KnownTag tag)
{
    return key.Is(tag);
}

// Works on its own copy of the operand. The quotes come off before the slot forms are tested, so a
// quoted '[MM5]' is looked up as a slot as well.
CString RightOperand(const PrintContext& context, CString operand)
{
    if (operand.Left(1) == u"'")
        operand = operand.Mid(1, operand.GetLength() - 2);
    // Cuts the given number of characters from both ends and reads the rest as a zero-based slot
    // number. "[MM5]" with cuts 3 and 1 leaves "5"; "[<RVAR(12)>]" with cuts 7 and 3 leaves "12".
    // A number outside the slots gives an empty text.
    auto slot = [&](int cutFront, int cutBack) {
        const int n = StringToInt(operand.Mid(cutFront, operand.GetLength() - cutFront - cutBack));
        operand = n >= 0 && n < kMemorySlotCount ? context.memorySlots[static_cast<size_t>(n)] : CString();
    };
    if (operand.Left(3) == u"[MM")
        slot(3, 1);
    if (operand.Left(4) == u"[<MM")
        slot(4, 2);
    // The form with the parenthesis must be tested first, since it also begins with "[<RVAR"; the
    // shorter cut would leave "(" before the digits.
    if (operand.Left(7) == u"[<RVAR(")
        slot(7, 3);
    else if (operand.Left(6) == u"[<RVAR")
        slot(6, 2);
    return operand;
}

// One comparison of four arguments from `first`; `known` is false for an unknown code.
bool Compare(PrintContext& context, const TagArguments& arguments, int first, bool& known)
{
    // Counts from `first`, so the second comparison of IA and IO, with `first` 4, reads arguments
    // 4 to 7.
    auto at = [&](int i) -> const CString& { return arguments[static_cast<size_t>(first + i)]; };
    const CString left = FormatFieldValue(context, at(0), at(1), u"N", u"-1");
    const CString right = RightOperand(context, at(3));
    const CString& code = at(2);
    known = true;
    // G and H compare as text, the other codes as numbers: "1.0" and "1" differ under G but are
    // equal under C.
    if (code == u"G")
        return left == right;
    if (code == u"H")
        return left != right;
    const double a = StringToDouble(left);
    const double b = StringToDouble(right);
    if (code == u"A")
        return a > b;
    if (code == u"B")
        return a < b;
    if (code == u"C")
        return a == b;
    if (code == u"D")
        return a >= b;
    if (code == u"E")
        return a <= b;
    if (code == u"F")
        return a != b;
    known = false;
    return false;
}

}  // namespace

int EvaluateCondition(PrintContext& context, const CString& name, const TagArguments& arguments, int count)
{
    // Returns 0 so that a caller can add the error and leave in one statement; the condition flag
    // keeps its value.
    auto wrongCount = [&](int code) {
        AddWrongArgumentCount(context, code, name);
        return 0;
    };
    bool known = true;
    if (Is(name, u"IF")) {
        if (count != 4)
            return wrongCount(kErrorIfCount);
        const bool outcome = Compare(context, arguments, 0, known);
        // An unknown operator code leaves the flag as it was.
        if (known)
            context.conditionTrue = outcome ? 1 : 0;
        return 1;
    }
    if (Is(name, u"IA") || Is(name, u"IO")) {
        const bool both = Is(name, u"IA");
        if (count != 8)
            return wrongCount(both ? kErrorAndCount : kErrorOrCount);
        // A comparison with an unknown operator code counts as false.
        bool ignored = true;
        // Both comparisons are run before they are combined, so the second left operand is
        // formatted even if the first has already settled the outcome.
        const bool first = Compare(context, arguments, 0, ignored);
        const bool second = Compare(context, arguments, 4, ignored);
        context.conditionTrue = (both ? first && second : first || second) ? 1 : 0;
        return 1;
    }
    if (Is(name, u"EL")) {
        if (count != 0)
            return wrongCount(kErrorElseCount);
        // A second EL before /IF switches the flag back again.
        context.conditionTrue = context.conditionTrue == 1 ? 0 : 1;
        return 1;
    }
    if (Is(name, u"/IF")) {
        if (count != 0)
            return wrongCount(kErrorEndIfCount);
        context.conditionTrue = 1;
        return 1;
    }
    return 1;
}

TagRoute RouteTag(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
                  const CString& body, bool recordingLoop)
{
    // Every tag passes here: its name is folded once.
    const TagKey key(name);
    // Has to come before the flag test: otherwise a false condition would skip its own EL and /IF,
    // and the flag could not return to 1 through them.
    if (Is(key, u"EL") || Is(key, u"/IF"))
        return EvaluateCondition(context, name, arguments, count) == 1 ? TagRoute::Done : TagRoute::Failed;
    // This skips IF, IA and IO too. An IF inside a false part is not evaluated, yet its /IF still
    // sets the flag to 1, which is why conditions cannot be nested.
    if (context.conditionTrue != 1)
        return TagRoute::Done;
    if (recordingLoop)
        return TagRoute::Execute;
    if (Is(key, u"IF") || Is(key, u"IA") || Is(key, u"IO"))
        return EvaluateCondition(context, name, arguments, count) == 1 ? TagRoute::Done : TagRoute::Failed;
    static constexpr KnownTag kCommon[] = {u"SQ", u"DM", u"HM", u"DS", u"TS", u"NL", u"MM", u"SP", u"CR", u"PI"};
    // A common tag is executed right here, so the interpreter gets it back as Execute only while a
    // loop body is recorded.
    for (const KnownTag common : kCommon)
        if (Is(key, common))
            return ExecuteCommonTag(context, name, arguments, count, body) == 1 ? TagRoute::Done : TagRoute::Failed;
    return TagRoute::Execute;
}
