// Field reading, result storing and error reporting of the server commands.
#include "sync/control/commands/SyncCommandSupport.h"

#include "actions/CommandReferences.h"
#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TextLimits.h"
#include "sync/transfer/SynchronizationDialog.h"

namespace sync_commands {

// Splits the parameters once, here, but keeps only references to the page and the arguments, so
// both must outlive this object. Evaluated fields are not cached: each call of a reading method
// evaluates its field again.
CommandFields::CommandFields(CMyFormDlg& page, const CommandArgs& args)
    : m_page(page),
      m_args(args),
      m_fields(command_support::SplitPlain(args.parameters, command_support::kFieldSeparator))
{
}

// The test on n keeps 0 from wrapping round to the largest size_t when 1 is taken off.
CString CommandFields::Raw(size_t n) const { return n >= 1 ? command_support::FieldAt(m_fields, n - 1) : CString(); }

CString CommandFields::Profile(size_t n) const { return command_references::ReferenceName(Raw(n), u"SYN"); }

CString CommandFields::Prefix(size_t n) const
{
    return command_references::ProjectPrefixOf(m_page, m_args, Raw(n));
}

CString CommandFields::Text(size_t n) const { return EvaluateTextField(m_page, Raw(n), m_args.context); }

CString CommandFields::Evaluate(const CString& expression) const
{
    return EvaluateTextField(m_page, expression, m_args.context);
}

CString CommandFields::NumericText(size_t n) const
{
    return EvaluateNumericField(m_page, Raw(n), m_args.context);
}

int CommandFields::Number(size_t n) const { return StringToInt(NumericText(n)); }

CString CommandFields::Separator(size_t n) const
{
    // Evaluation comes before decoding, so control codes that an expression yields are decoded as
    // well. The empty test looks at the decoded text, so a caller never gets an empty separator.
    const CString separator = DecodeControlCodes(Text(n));
    return separator.IsEmpty() ? CString(u"\r") : separator;
}

void CommandFields::Store(size_t n, const CString& value, bool asText) const
{
    // The target is the raw field, not its evaluated text, because it names where the value goes.
    const CString target = Raw(n);
    if (!target.IsEmpty())
        AssignToReference(m_page, target, value, true, asText, m_args.context);
}

void CommandFields::Fail(int32_t code, const CString& message, const CString& location) const
{
    SetError(command_support::Errors(m_args), code, message, location, m_args.actionId);
}

void CommandFields::Succeed() const
{
    command_support::Succeed(m_args);
}

int BaudRateOfIndex(int index)
{
    static constexpr int kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    // Index 5 reads kRates[4] and gives 14400, while 0 or 57600 lies outside 1 to 9 and comes back
    // unchanged.
    return index >= 1 && index <= 9 ? kRates[index - 1] : index;
}

ProfileRow SelectProfileRow(Query& query, const CString& columns, const CString& prefix, const CString& number)
{
    CString literal;
    // The number goes into the statement without quotes, so it has to pass as a literal before any
    // SQL is built.
    if (!command_references::ProfileNumberLiteral(number, literal))
        return ProfileRow::Failed;
    if (!query.Execute(u"Select " + columns + u" From " + QuoteSchemaPrefix(prefix) + u"MFSYN Where SYNNUM = " +
                       literal))
        return ProfileRow::Failed;
    // Missing means the statement ran but gave no row; a refused number or a failed statement is
    // Failed.
    return query.MoveFirst() && !query.IsEOF() ? ProfileRow::Found : ProfileRow::Missing;
}

void PrepareHolder(SynchronizationDialog& holder, const CommandFields& fields, const CString& number, bool silent)
{
    holder.appState = fields.Page().appState;
    holder.profile.number = number;
    holder.silent = silent;
    // The holder keeps a bare pointer, so the page must stay alive while the holder uses it.
    holder.page = &fields.Page();
}

bool RefuseAnswerPastCap(const CommandFields& fields, std::initializer_list<const CString*> texts, char16_t from,
                         const CString& separator)
{
    for (const CString* text : texts) {
        // Lengths are widened to 64 bits first, so the product below can't overflow an int.
        uint64_t length = static_cast<uint64_t>(text->GetLength());
        // Each replaced character adds the separator's length less one: 10 characters with 3
        // matches and a two-character separator count as 13. An empty separator is left out, as
        // its -1 would turn into a huge unsigned number.
        if (from != 0 && !separator.IsEmpty())
            length += static_cast<uint64_t>(CountChar(*text, from)) * static_cast<uint64_t>(separator.GetLength() - 1);
        if (command_support::RefuseTextPastCap(fields.Args(), length))
            return true;
    }
    return false;
}

void Finish(const CommandFields& fields, SynchronizationDialog& holder, bool ok, const CString& location,
            bool silent)
{
    // For a text that is too long the holder passes on only an error code, so a length one past
    // the cap is handed over to raise the usual cap error. Other failures join both locations, the
    // command's first, as in "1.117;" followed by the holder's own.
    if (ok)
        fields.Succeed();
    else if (holder.errorCode == kTextTooLongError)
        // A text past the cap fails the action as the cap fails it everywhere.
        command_support::RefuseTextPastCap(fields.Args(), uint64_t{kMaxTextLength} + 1);
    else
        fields.Fail(holder.errorCode, holder.errorMessage, location + holder.errorLocation);
    // Reached after success and failure alike.
    if (!silent)
        HideTaskBar(fields.Page());
}

}  // namespace sync_commands
