// Field reading and storing shared by the network and device-information commands.
#include "devices/links/NetCommandFields.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"

namespace links {

NetCommandFields::NetCommandFields(CMyFormDlg& page, const CommandArgs& args)
    : NetCommandFields(page, args, args.parameters)
{
}

NetCommandFields::NetCommandFields(CMyFormDlg& page, const CommandArgs& args, const CString& parameters)
    : m_page(page), m_args(args), m_fields(command_support::SplitPlain(parameters, command_support::kFieldSeparator))
{
}

CString NetCommandFields::Next()
{
    return command_support::FieldAt(m_fields, m_next++);
}

CString NetCommandFields::Reference()
{
    return Next();
}

CString NetCommandFields::Text()
{
    return EvaluateTextField(m_page, Next(), m_args.context);
}

int32_t NetCommandFields::Number()
{
    return StringToInt(EvaluateNumericField(m_page, Next(), m_args.context));
}

void StoreRaw(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (!reference.IsEmpty())
        AssignToReference(page, reference, value, true, true, args.context);
}

void StoreValue(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (!reference.IsEmpty())
        AssignToReference(page, reference, value, true, false, args.context);
}

}  // namespace links
