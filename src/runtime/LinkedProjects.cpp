// Attaching and detaching linked projects: reads LINKED_PROJECTS from each project's
// MFTER, attaches the linked files under quoted aliases with the file names bound as
// parameters, and keeps the list, the count and the variable tables in the globals.
#include "runtime/LinkedProjects.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TerminalParameters.h"

namespace {

// The leading integer of a text as the flag is written (blanks, sign, digits); 0 when
// there is none.
long long LeadingInteger(const CString& text)
{
    int index = 0;
    const int length = text.GetLength();
    while (index < length && (text[index] == u' ' || text[index] == u'\t'))
        ++index;
    bool negative = false;
    if (index < length && (text[index] == u'-' || text[index] == u'+'))
        negative = text[index++] == u'-';
    long long value = 0;
    for (; index < length && text[index] >= u'0' && text[index] <= u'9'; ++index) {
        value = value * 10 + (text[index] - u'0');
        if (value > 1'000'000'000'000LL)
            break;  // large enough to be "not 0"; no overflow
    }
    return negative ? -value : value;
}

// folder + "\" + name, without doubling a "\" the folder ends with.
CString InFolder(const CString& folder, const CString& name)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

bool FileExists(const CString& devicePath)
{
    platform::FileInfo info;
    return platform::GetFileInfo(devicePath, info);
}

// Attaches one file to a database under the alias with the key that database was opened
// with: "Attach Database ? As "alias" Key ?". The cipher salts each file, so the main
// file's derived key (what SQLite would reuse without a key) does not open another file.
bool AttachFile(Database& database, const CString& devicePath, const CString& alias, const CString& key)
{
    Query query(&database);
    return query.ExecuteWithValues(u"Attach Database ? As " + QuoteIdentifier(alias) + u" Key ?", {devicePath, key});
}

}  // namespace

std::vector<LinkedProjectEntry> ParseLinkedProjects(const CString& value)
{
    std::vector<LinkedProjectEntry> entries;
    int start = 0;
    while (start < value.GetLength()) {
        int end = value.Find(kLinkedEntrySeparator, start);
        if (end < 0)
            end = value.GetLength();
        const CString entry = value.Mid(start, end - start);
        if (entry.IsEmpty())
            break;
        const int field = entry.Find(kLinkedFieldSeparator);
        const CString fileName = field < 0 ? entry : entry.Left(field);
        const CString flag = field < 0 ? CString() : entry.Mid(field + 1).SpanExcluding(CString(kLinkedFieldSeparator));
        const int point = fileName.Find(u'.');
        entries.push_back({point < 0 ? fileName : fileName.Left(point), LeadingInteger(flag) != 0});
        start = end + 1;
    }
    return entries;
}

// differs: linked-project-aliases
bool IsPlainProjectName(const CString& name)
{
    if (name.IsEmpty())
        return false;
    for (int index = 0; index < name.GetLength(); ++index) {
        const char16_t unit = name[index];
        if (unit < 0x20 || unit == 0x7F)
            return false;
    }
    return name.FindOneOf(u".;\"'`[]\\/:*?<>|") < 0;
}

CString InitialAttachedNames(const CString& mainProjectName)
{
    CString upper = mainProjectName;
    upper.MakeUpper();
    return u";" + upper + u";";
}

bool AttachLinkedProjects(const ShowMessageFunction& showMessage, Database& projectDatabase, Database& dataDatabase,
                          const CString& prefix, CString& attachedNames, LinkedProjectState& state)
{
    auto fail = [&](const CString& text) {
        if (showMessage)
            showMessage(text);
        return false;
    };
    Query query(&projectDatabase);
    bool readFailed = false;
    const CString value = GetTerminalParameterFrom(&query, u"LINKED_PROJECTS", prefix, &readFailed);
    if (readFailed)
        return fail(kLinkedReadError);
    const std::vector<LinkedProjectEntry> entries = ParseLinkedProjects(value);
    const bool outermost = state.globals.GetLinkedProjectCount() == 0;
    const bool holdsTransaction = !entries.empty() && prefix.IsEmpty();

    if (holdsTransaction && !query.Commit())
        return fail(kLinkedCommitError);
    for (const LinkedProjectEntry& entry : entries) {
        CString upper = entry.alias;
        upper.MakeUpper();
        if (entry.alias.IsEmpty())
            continue;
        if (!IsPlainProjectName(entry.alias))
            return fail(kLinkedAttachError);
        if (attachedNames.Find(u";" + upper + u";") >= 0)
            continue;
        const CString projectFile = InFolder(state.applicationFolder, entry.alias + u".QPR");
        if (!FileExists(projectFile)) {
            if (entry.required)
                return fail(CString(kLinkedAttachError) + u"\r\nFile \"" + projectFile + u"\" not found!");
            continue;
        }
        if (!AttachFile(projectDatabase, projectFile, entry.alias, state.projectKey))
            return fail(kLinkedAttachError);
        if (!AttachFile(dataDatabase, InFolder(state.applicationFolder, entry.alias + u".QDB"), entry.alias,
                        state.dataKey))
            return fail(kLinkedAttachDataError);
        state.globals.AddLinkedProject(entry.alias);
        attachedNames += upper + u";";
        if (!AttachLinkedProjects(showMessage, projectDatabase, dataDatabase, entry.alias + u".", attachedNames,
                                  state))
            return false;
    }
    if (holdsTransaction && !query.BeginExclusiveTransaction())
        return fail(kLinkedBeginError);
    if (outermost)
        state.globals.BuildLinkedTables();
    return true;
}

bool DetachLinkedProjects(Database& projectDatabase, Database& dataDatabase, LinkedProjectState& state)
{
    const int count = state.globals.GetLinkedProjectCount();
    if (count == 0)
        return true;
    const CString list = state.globals.GetLinkedProjects();
    state.globals.ClearLinkedProjects();
    int start = 0;
    for (int index = 0; index < count; ++index) {
        int end = list.Find(u';', start);
        if (end < 0)
            end = list.GetLength();
        const CString alias = list.Mid(start, end - start);
        start = end + 1;
        if (alias.IsEmpty())
            continue;
        Query projectQuery(&projectDatabase);
        projectQuery.Execute(u"Detach " + QuoteIdentifier(alias));
        Query dataQuery(&dataDatabase);
        dataQuery.Execute(u"Detach " + QuoteIdentifier(alias));
    }
    return true;
}
