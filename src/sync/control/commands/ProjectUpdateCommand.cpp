// The project update command (558): compares the running project's version with the one
// published on the server, fetches a newer package into \ToPDA\ and closes the page with
// close code 6 or 7 so that the project loop installs it and reopens the project. While
// rows of device-held tables still wait to be sent, an update is refused.
#include "sync/control/commands/SyncCommands.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageCommands.h"
#include "pages/PageScaling.h"
#include "runtime/AppState.h"
#include "runtime/LinkedProjects.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TerminalParameters.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <algorithm>
#include <memory>

using namespace sync_commands;

namespace {

constexpr int kModeInstallOnly = 2;
constexpr int kModeCompare = 3;
// A version file is a short text; anything longer is not one.
constexpr uint64_t kMaxVersionFileBytes = 64 * 1024;

// The offline-data guard: false with the error record filled when the update must not go
// on (a read failed, or a device-held table still has a row waiting to be sent).
bool OfflineDataAllowsUpdate(const CommandFields& fields, AppState& state)
{
    Query project(state.projectDatabase);
    if (!project.Execute(u"PRAGMA database_list")) {
        fields.Fail(-417, u"Error reading project configuration from the database!\r\n" + project.errorText,
                    u"1.2110");
        return false;
    }
    std::vector<CString> schemas;
    for (bool row = project.MoveFirst(); row && !project.IsEOF(); row = project.MoveNext())
        schemas.push_back(project.GetField(1));
    for (const CString& schema : schemas) {
        // The temporary schema holds no design tables.
        // differs: update-guard-skips-temp
        if (schema.CompareNoCase(u"temp") == 0)
            continue;
        const CString prefix = schema.CompareNoCase(u"main") == 0 ? CString() : QuoteSchemaPrefix(schema + u".");
        Query tables(state.projectDatabase);
        if (!tables.Execute(u"Select TABTAB, ODBNUM From " + prefix + u"MFTAB, " + prefix +
                            u"MFODB Where TABIDP = ODBIDP And ODBTYP<>3")) {
            fields.Fail(-406, u"Error reading ODBC configuration from the database!\r\n" + tables.errorText,
                        u"1.2111");
            return false;
        }
        for (bool row = tables.MoveFirst(); row && !tables.IsEOF(); row = tables.MoveNext()) {
            if (StringToInt(tables.GetField(1)) > 0)
                continue;  // reached through the server, not held on the device
            const CString table = tables.GetField(0);
            Query data(state.dataDatabase);
            if (!data.Execute(u"Select * From " + QuoteIdentifier(table) + u" Where M_SYN='N' Limit 1")) {
                fields.Fail(-103, u"Error reading table \"" + table + u"\" data!\r\n" + data.errorText, u"1.2112");
                return false;
            }
            if (data.GetRowCount() > 0) {
                fields.Fail(-111,
                            u"Error updating project!\r\nThis is a safety feature from Quorvel to prevent a project "
                            u"update when there is unsynchronized offline data!\r\nPlease contact your software "
                            u"vendor.",
                            u"1.2113");
                return false;
            }
        }
    }
    return true;
}

// The fetched version file as text; empty when it cannot be read or is too long to be one.
CString ReadVersionFile(const CString& path)
{
    // differs: version-file-bounded
    if (GetFileLength64(path) > kMaxVersionFileBytes)
        return CString();
    uint32_t length = 0;
    std::unique_ptr<unsigned char[]> bytes(ReadFileToBuffer(path, &length));
    if (!bytes || length == 0)
        return CString();
    return Utf8ToString(reinterpret_cast<const char*>(bytes.get()), static_cast<int>(length));
}

// Lists the version file on the server and fetches it when listed; false with the holder's
// error on a failed step (the failing step's location through `failedAt`).
bool FetchVersionText(SynchronizationDialog& holder, const CString& project, const CString& fetched,
                      bool serverFlag, const CString& prefix, const CString& listLocation,
                      const CString& getLocation, CString& failedAt, CString& version)
{
    const CString remote = u"\\" + project + u".QPV";
    CString list;
    int count = 0;
    if (!holder.SyncActionListFiles(remote, false, list, count, prefix)) {
        failedAt = listLocation;
        return false;
    }
    if (count < 1)
        return true;
    if (!holder.SyncActionGetFile(remote, fetched, 1, serverFlag, prefix)) {
        failedAt = getLocation;
        return false;
    }
    version = ReadVersionFile(fetched);
    return true;
}

}  // namespace

// "1" when the server's version is lower than the local one, "2" when they are equal,
// "3" when it is higher; parts compare as numbers, a missing part counts as 0.
static CString CompareProjectVersions(const CString& server, const CString& local)
{
    const int points = std::max(CountChar(server, u'.'), CountChar(local, u'.'));
    for (int part = 0; part <= points; ++part) {
        const int serverPart = StringToInt(GetDelimitedField(server, part, u'.'));
        const int localPart = StringToInt(GetDelimitedField(local, part, u'.'));
        if (serverPart < localPart)
            return u"1";
        if (serverPart > localPart)
            return u"3";
    }
    return u"2";
}

int32_t CmdCheckProjectUpdate(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const CommandFields fields(*page, args);
    // The mode and the close choice are numbers as written, never evaluated.
    const int mode = StringToInt(fields.Raw(1));
    const CString number = fields.Profile(2);
    const int closeCode = StringToInt(fields.Raw(3)) == 2 ? 7 : 6;
    const bool silent = fields.Flag(4);
    const CString prefix = fields.Prefix(5);
    const int versionSource = fields.Number(6);
    const int rule = fields.Number(7);

    // The project's name becomes server and device file names: one plain name only.
    const CString project = state.mainProjectName;
    if (!IsPlainProjectName(project)) {
        // differs: names-refused-as-paths
        fields.Fail(-418, u"Invalid project name!", u"1.2119");
        return 0;
    }
    const CString incoming = state.folders.workingFolder + u"\\ToPDA\\";
    const CString fetchedVersion = incoming + project + u".QPV";
    const CString fetchedPackage = incoming + project + u".QZP";

    if (mode != kModeCompare && state.flags.protectDataOnUpdate && !OfflineDataAllowsUpdate(fields, state))
        return 0;

    if (mode != kModeInstallOnly) {
        SynchronizationDialog holder;
        PrepareHolder(holder, fields, number, silent);
        // A failed step: the holder's error under the step's location, the page stays.
        const auto failed = [&](const CString& location) {
            Finish(fields, holder, false, location, silent);
            return 0;
        };
        Query parameters(state.projectDatabase);
        CString failedAt;
        if (mode == kModeCompare) {
            CString version;
            if (!FetchVersionText(holder, project, fetchedVersion, versionSource != 2, prefix, u"1.2116;",
                                  u"1.2117;", failedAt, version))
                return failed(failedAt);
            if (version.IsEmpty()) {
                fields.Fail(-1, u"No version found on server", u"1.2118");
                if (!silent)
                    HideTaskBar(*page);
                return 0;
            }
            fields.Store(8, version, true);
            const CString local = GetTerminalParameter(&parameters, u"PRJ_VERSION");
            fields.Store(9, CompareProjectVersions(version, local), false);
            Finish(fields, holder, true, CString(), silent);
            return 0;
        }

        CString package;
        if (versionSource != 2) {
            package = project + u".QZP";
        } else if (rule == 3) {
            package = u"\\" + project + u".QZP";
        } else {
            CString version;
            if (!FetchVersionText(holder, project, fetchedVersion, false, prefix, u"1.2114;", u"1.2115;", failedAt,
                                  version))
                return failed(failedAt);
            if (!version.IsEmpty()) {
                const CString local = GetTerminalParameter(&parameters, u"PRJ_VERSION");
                if (version != local && (rule != 2 || CompareProjectVersions(version, local) == u"3"))
                    package = u"\\" + project + u".QZP";
            }
        }
        if (!package.IsEmpty()) {
            CString list;
            int count = 0;
            if (!holder.SyncActionListFiles(package, false, list, count, prefix))
                return failed(u"1.118;");
            if (count > 0 && !holder.SyncActionGetFile(package, fetchedPackage, 1, versionSource != 2, prefix))
                return failed(u"1.119;");
        }
    }

    if (!silent)
        HideTaskBar(*page);
    bool install = FileExists(fetchedPackage) != 0;
    if (!install) {
        Query parameters(state.projectDatabase);
        bool readFailed = false;
        const CString linked = GetTerminalParameter(&parameters, u"LINKED_PROJECTS", &readFailed);
        install = !readFailed && !linked.IsEmpty() && FileExists(incoming + u"*.QZP") != 0;
    }
    fields.Succeed();
    if (!install)
        return 0;
    CloseCurrentPage(*page, closeCode, args);
    return 1;
}
