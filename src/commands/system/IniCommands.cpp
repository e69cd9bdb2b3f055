// The INI commands. A parameter text holding U+0005 anywhere carries a list: field 2 is
// then a U+0004 list of items whose sub-fields U+0005 separates, read up to the first
// empty item.
#include "commands/system/IniCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/IniFile.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "runtime/TextLimits.h"

#include <vector>

namespace {

using namespace command_support;

bool IsListForm(const CommandArgs& args)
{
    return args.parameters.Find(kPartSeparator) >= 0;
}

// The items of the list field, up to the first empty one.
std::vector<std::vector<CString>> ListItems(const CString& field)
{
    std::vector<std::vector<CString>> items;
    for (const CString& item : SplitPlain(field, kItemSeparator)) {
        if (item.IsEmpty())
            break;
        items.push_back(SplitPlain(item, kPartSeparator));
    }
    return items;
}

bool WriteKey(CMyFormDlg& page, const CString& path, const CString& section, const CString& key,
              const CString& value)
{
    IniFile file;
    file.SetFileName(path);
    file.SetUnicode(page.appState != nullptr && page.appState->unicodeIni);
    return file.WriteString(section, key, value) != 0;
}

// The key's value into the reference; false, with nothing stored, when a line of the file
// passes the cap on texts (a file without line ends is not gathered whole), or the file its
// bounds before the key was found (a file of zero bytes without end is read no further).
bool ReadKey(CMyFormDlg& page, const CString& path, const CString& section, const CString& key,
             const CString& defaultValue, const CString& reference, const CommandArgs& args)
{
    IniFile file;
    file.SetFileName(path);
    file.SetLongestLine(kMaxTextLength);
    const CString value = file.GetString(section, key, defaultValue);
    if (file.LineTooLong() && RefuseTextPastCap(args, uint64_t{kMaxTextLength} + 1))
        return false;
    // differs: settings-within-bounds
    if (RefuseValuesPastBound(args, file.PastBound()))
        return false;
    AssignToReference(page, reference, value, false, true, args.context);
    return true;
}

}  // namespace

int32_t CmdIniWrite(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    if (!IsListForm(args)) {
        const CString section = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
        const CString key = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
        const CString value = EvaluateTextField(*page, FieldAt(fields, 3), args.context);
        if (WriteKey(*page, path, section, key, value))
            Succeed(args);
        else
            Fail(args, -508, u"Error writing to INI file!", u"1.169");
        return 0;
    }
    for (const std::vector<CString>& item : ListItems(FieldAt(fields, 1))) {
        const CString section = EvaluateTextField(*page, FieldAt(item, 0), args.context);
        const CString key = EvaluateTextField(*page, FieldAt(item, 1), args.context);
        const CString value = EvaluateTextField(*page, FieldAt(item, 2), args.context);
        if (!WriteKey(*page, path, section, key, value)) {
            Fail(args, -508, u"Error writing to INI file!", u"1.1484");
            return 0;
        }
    }
    Succeed(args);
    return 0;
}

int32_t CmdIniValue(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    if (!IsListForm(args)) {
        const CString section = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
        const CString key = EvaluateTextField(*page, FieldAt(fields, 2), args.context);
        const CString defaultValue = EvaluateTextField(*page, FieldAt(fields, 4), args.context);
        ReadKey(*page, path, section, key, defaultValue, FieldAt(fields, 3), args);
        return 0;
    }
    for (const std::vector<CString>& item : ListItems(FieldAt(fields, 1))) {
        const CString section = EvaluateTextField(*page, FieldAt(item, 0), args.context);
        const CString key = EvaluateTextField(*page, FieldAt(item, 1), args.context);
        const CString defaultValue = EvaluateTextField(*page, FieldAt(item, 3), args.context);
        if (!ReadKey(*page, path, section, key, defaultValue, FieldAt(item, 2), args))
            return 0;
    }
    return 0;
}
