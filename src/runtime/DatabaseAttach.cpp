// The attach and detach service, the list of attached aliases and the companion
// product's administrator check.
#include "runtime/DatabaseAttach.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <vector>

namespace {

constexpr const char16_t* kCompanionMarker = u"BRQ:";
// The key the companion product enciphers its databases with.
constexpr const char16_t* kDefaultCompanionKey =
    u"Tk3Wq+Bn7Yh$Lp2Xv!Mc9Rz/Gd4Jf.Ns6Qb*Hw1Ck8Vy+Pe5Ux$Oa0Zi!Sl3Dm7A";
constexpr const char16_t* kNotConnected = u"Not connected to local database!";

CString ListEntry(const CString& alias)
{
    return u"\x02" + alias + u"\x03";
}

}  // namespace

CString CompanionDatabaseKey()
{
    return platform::GetKeySetting(kCompanionDatabaseKeySetting, kDefaultCompanionKey);
}

bool IsExistingFile(const CString& path)
{
    const uint32_t attributes = platform::GetFileAttributes(path);
    return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) == 0;
}

bool IsCompanionKey(const CString& key)
{
    return key.Left(4) == kCompanionMarker;
}

CString CheckCompanionAdministrator(const CString& file, const CString& password)
{
    const CString failure = u"Error connecting to BRQ database with file \"" + file + u"\"!\r\n";
    Database companion;
    // A file that is not there is never made: the check fails before an open would make it.
    // differs: companion-file-not-made
    if (!IsExistingFile(file) || !companion.Open(file, CompanionDatabaseKey(), kDatabaseBusyTimeoutMs, false))
        return failure;
    CString error;
    {
        Query query(&companion);
        if (!query.ExecuteWithValues(u"Select TERVAL From BRTER Where TERPAR=?", {CString(u"PWA")}))
            error = failure + query.errorText;
        else if ((query.MoveFirst() ? query.GetField(0) : CString()) != password)
            error = u"Error connecting to BRQ database! Invalid administrator password!";
    }
    companion.Close();
    return error;
}

bool ResolveAttachKey(const CString& file, const CString& key, CString& resolved, CString& error)
{
    if (!IsCompanionKey(key)) {
        resolved = key;
        return true;
    }
    error = CheckCompanionAdministrator(file, key.Mid(4));
    if (!error.IsEmpty())
        return false;
    resolved = CompanionDatabaseKey();
    return true;
}

bool AttachFile(Database* data, const CString& alias, const CString& file, const CString& key, CString& error)
{
    if (data == nullptr || !data->IsConnected()) {
        error = kNotConnected;
        return false;
    }
    // SQLite ends the file's name at a U+0000: a name the host cannot hold attaches nothing
    // rather than another file.
    // differs: host-bytes-only
    if (!platform::HostBytes(file)) {
        error = u"unable to open database file";
        return false;
    }
    // The file and the key go in as values and the alias as a quoted name, so that
    // neither can add SQL of its own; no text made here ever holds the key.
    // differs: attach-values-bound
    std::vector<CString> values{file};  // a device path, as the database's files resolve it
    CString sql = u"Attach Database ? As " + QuoteIdentifier(alias);
    if (!key.IsEmpty()) {
        sql += u" KEY ?";
        values.push_back(key);
    }
    Query query(data);
    if (query.ExecuteWithValues(sql, values))
        return true;
    error = query.errorText;
    return false;
}

bool DetachFile(Database* data, const CString& alias, CString& error)
{
    if (data == nullptr || !data->IsConnected()) {
        error = kNotConnected;
        return false;
    }
    Query query(data);
    // differs: attach-values-bound
    if (query.Execute(u"Detach Database " + QuoteIdentifier(alias)))
        return true;
    error = query.errorText;
    return false;
}

bool IsListedAsAttached(const CString& list, const CString& alias)
{
    return !alias.IsEmpty() && list.Find(ListEntry(alias)) >= 0;
}

CString AttachListedDatabase(Database* data, CString& list, const CString& alias, const CString& file,
                             const CString& key)
{
    if (alias.IsEmpty())
        return u"No database name specified!";
    if (file.IsEmpty())
        return u"No file name specified for database \"" + alias + u"\"!";
    if (IsListedAsAttached(list, alias))
        return u"A DataBase named \"" + alias + u"\" is already connected!";
    CString resolved;
    CString error;
    if (!ResolveAttachKey(file, key, resolved, error))
        return error;
    if (!AttachFile(data, alias, file, resolved, error))
        return u"Error attaching database \"" + alias + u"\" with file \"" + file + u"\"!\r\n" + error;
    list += ListEntry(alias);
    return CString();
}

CString DetachListedDatabase(Database* data, CString& list, const CString& alias)
{
    if (alias.IsEmpty())
        return u"No database name specified!";
    if (!IsListedAsAttached(list, alias))
        return u"A DataBase named \"" + alias + u"\" is not connected!";
    CString error;
    if (!DetachFile(data, alias, error))
        return u"Error detaching database \"" + alias + u"\"!\r\n" + error;
    list.Replace(ListEntry(alias), CString());
    return CString();
}

CString DetachAllListedDatabases(Database* data, CString& list)
{
    while (!list.IsEmpty()) {
        const int start = list.Find(u'\x02');
        const int end = list.Find(u'\x03', start + 1);
        if (start < 0 || end < 0) {
            list.Empty();
            break;
        }
        const CString alias = list.Mid(start + 1, end - start - 1);
        // Nothing stays attached to a connection that is closed already.
        CString error;
        if (!alias.IsEmpty() && data != nullptr && data->IsConnected() && !DetachFile(data, alias, error))
            return u"Error detaching database \"" + alias + u"\"!\r\n" + error;
        list.Delete(0, end + 1);
    }
    return CString();
}
