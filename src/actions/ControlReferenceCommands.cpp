#include "actions/ControlReferenceCommands.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"

#include <utility>
#include <vector>

std::int32_t CmdAssignValue(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return RunAssignValue(*page, std::move(args), call.controlId);
}

std::int32_t RunAssignValue(ActionPage& page, CommandArgs args, std::int32_t controlId)
{
    Tokenizer fields(args.parameters, u'\x02');
    const CString targetField = fields.NextToken();
    const bool isText = fields.NextToken() == CString(u"1");
    const CString expression = fields.NextToken();
    const CString value = isText ? EvaluateTextField(page, expression, args.context)
                                 : EvaluateNumericField(page, expression, args.context);

    std::vector<CString> targets;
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

    for (CString& target : targets) {
        if (target.CompareNoCase(CString(u"CURRENTCTRL")) == 0)
            target = CString(u"CTRL(") + IntToString(controlId) + CString(u")");
        AssignToReference(page, target, value, true, isText, args.context);
    }
    return 0;
}
