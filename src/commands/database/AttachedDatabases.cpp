// Attach, detach, backup and restore.
#include "commands/database/AttachedDatabases.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "runtime/DataSource.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/TerminalParameters.h"

using namespace database_commands;

namespace {

// The application state's list of attached databases; a page without one keeps a list
// of its own for the run of the program.
CString& AttachedList(ActionPage& page)
{
    // The fallback is static, so pages without a list of their own all share this one. Attach and
    // detach both come through here, so a database listed by one is found by the other, and the
    // returned reference outlives the call.
    static CString fallback;
    return page.Environment().attachedDatabases != nullptr ? *page.Environment().attachedDatabases : fallback;
}

// The MFODB row of a profile number (read with the project's prefix); -401 / -402 when
// it cannot be read or is missing. A number goes into the statement in its plain form (a
// number that is not whole finds no row); any other text is refused as no statement of
// the number could be run.
int32_t ReadNativeProfile(ActionPage& page, const CString& prefix, const CString& number, Query& row)
{
    // An empty number counts as 0, so the statement still runs and looks for ODBIDP=0. A text
    // without a literal form leaves `id` empty and ends in -401 below, before a statement is
    // built.
    const CString id = NumberLiteral(number.IsEmpty() ? CString(u"0") : number);
    if (ProjectDatabase(page) == nullptr || id.IsEmpty() ||
        !row.Execute(u"Select ODBODB, ODBDBN, ODBPTH, ODBOPW From " + QuoteSchemaPrefix(prefix) +
                     u"MFODB Where ODBIDP=" + id))
        return -401;
    // Callers read the columns by position: 0 ODBODB, 1 ODBDBN, 2 ODBPTH, 3 ODBOPW. A change to
    // the order of the select list has to be carried through to each GetField.
    return row.MoveFirst() ? 0 : -402;
}

// Where the profile checks of the attach and the detach report.
struct ProfileSites {
    // These are the locations written to the error record. Both commands fill the struct by
    // position, so the members have to keep this order.
    const char16_t* readFailed;
    const char16_t* notFound;
    const char16_t* notNative;
    const char16_t* noName;
};

// The profile row that DBPRF(n) names, read and checked as both commands check it: read
// (else -401 with `readFailed` before the query's error), found, of native access, with
// a database name. False after the failure was reported, its message after `broken`.
bool ReadNativeProfileRow(ActionPage& page, const CommandArgs& args, const CString& profileField,
                          const CString& prefix, const CString& readFailed, const CString& broken,
                          const ProfileSites& sites, Query& row)
{
    // On success the row stays on the profile found, so the caller can go on reading the file and
    // the password from it without a second query.
    const CString number = EvaluateNumericField(page, ReferenceName(profileField, u"DBPRF"), args.context);
    const int32_t read = ReadNativeProfile(page, prefix, number, row);
    if (read == -401) {
        Fail(args, -401, readFailed + row.errorText, sites.readFailed);
        return false;
    }
    if (read == -402) {
        Fail(args, -402, broken + u"The specified database connection profile was not found!", sites.notFound);
        return false;
    }
    // Native access is recognised by an empty ODBODB column; a profile with any text there is
    // refused with -110.
    if (!row.GetField(0).IsEmpty()) {
        Fail(args, -110, broken + u"The specified database connection profile is not a SQLite native access!",
             sites.notNative);
        return false;
    }
    if (row.GetField(1).IsEmpty()) {
        Fail(args, -110,
             broken + u"The specified database connection profile does not have a database name configured!",
             sites.noName);
        return false;
    }
    return true;
}

}  // namespace

// ---- 300 and 301 --------------------------------------------------------------------------

int32_t CmdAttachDatabase(ActionPage& page, CommandArgs args)
{
    // Fields: 0 profile, 1 database name, 2 file, 3 scrambled key, 4 project prefix. An empty
    // field 0 means a direct attach from fields 1 to 3. Otherwise name, file and key come from the
    // profile row, though fields 1 and 2 are still evaluated first.
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString profileField = FieldAt(fields, 0);
    const CString name = EvaluateTextField(page, FieldAt(fields, 1), args.context);
    const CString file = EvaluateTextField(page, FieldAt(fields, 2), args.context);
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 4));
    const CString failed = u"Error connecting to SQLite Database\r\n";

    if (profileField.IsEmpty()) {
        // Field 3 holds a scrambled expression, so it has to be unscrambled before it is
        // evaluated. The profile's password further down is unscrambled only and not evaluated.
        const CString key = EvaluateTextField(page, UnscrambleText(FieldAt(fields, 3), StoredPasswordKey()), args.context);
        if (name.IsEmpty()) {
            Fail(args, -6, failed + u"No database name specified!", u"1.1074");
            return 0;
        }
        if (file.IsEmpty()) {
            Fail(args, -6, failed + u"No database file specified!", u"1.1075");
            return 0;
        }
        CString resolved;
        CString error;
        // The key is settled before the attach, and a failure here has its own code, -109. Its
        // text is reported as it comes, without the heading the other messages start with.
        if (!ResolveAttachKey(file, key, resolved, error)) {
            Fail(args, -109, error, u"1.1076");
            return 0;
        }
        // A direct attach does not touch the list of attached databases. Its counterpart is the
        // direct branch of the detach command, which also works by name alone.
        if (!AttachFile(DataDatabase(page), name, file, resolved, error)) {
            Fail(args, -101,
                 failed + u"Error attaching database \"" + name + u"\" with file \"" + file + u"\"!\r\n" + error,
                 u"1.1077");
            return 0;
        }
        Succeed(args);
        return 1;
    }

    // The project database may be null here: ReadNativeProfile tests for that before it executes
    // anything on this query.
    Query row(ProjectDatabase(page));
    const CString broken = u"Error connecting to SQLite Database!\r\n";
    if (!ReadNativeProfileRow(page, args, profileField, prefix, failed + u"Error reading connection profile!\r\n",
                              broken, {u"1.1078", u"1.1079", u"1.1080", u"1.1081"}, row))
        return 0;
    // The file is checked here and not in ReadNativeProfileRow, because the detach shares that
    // check and needs only the database name.
    if (row.GetField(2).IsEmpty()) {
        Fail(args, -110,
             broken + u"The specified database connection profile does not have a database file configured!",
             u"1.1082");
        return 0;
    }
    // The result is an error text, and an empty one means success. The attached list is passed
    // along so that the detach by profile can work on the same entries.
    const CString error = AttachListedDatabase(DataDatabase(page), AttachedList(page), row.GetField(1),
                                         row.GetField(2), UnscrambleText(row.GetField(3), StoredPasswordKey()));
    if (!error.IsEmpty()) {
        Fail(args, -101, failed + error, u"1.1083");
        return 0;
    }
    Succeed(args);
    return 1;
}

// Mirrors the attach: an empty profile field detaches by the name in field 1, otherwise the name
// comes from the profile row. Field 2 is the project prefix here, where the attach has it in field
// 4. Each exit has written the record through Succeed or Fail and returns 1 or 0 to match.
int32_t CmdDetachDatabase(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString profileField = FieldAt(fields, 0);
    const CString name = EvaluateTextField(page, FieldAt(fields, 1), args.context);
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 2));
    const CString failed = u"Error disconnecting from SQLite Database\r\n";
    // The two headings differ only in the exclamation mark: `broken` opens the messages about the
    // profile, `failed` those about the detach itself.
    const CString broken = u"Error disconnecting from SQLite Database!\r\n";

    if (profileField.IsEmpty()) {
        if (name.IsEmpty()) {
            Fail(args, -6, failed + u"No database name specified!", u"1.1084");
            return 0;
        }
        CString error;
        if (!DetachFile(DataDatabase(page), name, error)) {
            Fail(args, -102, failed + u"Error detaching database \"" + name + u"\"!\r\n" + error, u"1.1085");
            return 0;
        }
        Succeed(args);
        return 1;
    }
    Query row(ProjectDatabase(page));
    // `broken` is passed twice, so a failed read shows this heading directly followed by the
    // query's error, without the extra line about the profile that the attach adds.
    if (!ReadNativeProfileRow(page, args, profileField, prefix, broken, broken,
                              {u"1.1086", u"1.1087", u"1.1088", u"1.1089"}, row))
        return 0;
    // Only the database name is taken from the row; the profile's file and password play no part
    // in a detach.
    const CString error = DetachListedDatabase(DataDatabase(page), AttachedList(page), row.GetField(1));
    if (!error.IsEmpty()) {
        Fail(args, -102, failed + error, u"1.1090");
        return 0;
    }
    Succeed(args);
    return 1;
}

// ---- 82 and 490 -----------------------------------------------------------------------------

namespace {

// Four locations for the error record, then the text reported when the copy fails. The two
// commands at the end fill it by position, so the order of the members matters.
struct BackupSites {
    const char16_t* type;
    const char16_t* setUp;
    const char16_t* notLocal;
    const char16_t* copy;
    const char16_t* copyMessage;
};

// Runs both directions; `restore` turns the copy round. Fields: 0 backup type, 1 profile, 2 file,
// 3 project prefix. A type other than 1 is refused before the other fields are evaluated.
int32_t CopyDatabase(ActionPage& page, const CommandArgs& args, bool restore, const BackupSites& sites)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    if (StringToInt(EvaluateNumericField(page, FieldAt(fields, 0), args.context)) != 1) {
        Fail(args, -6, u"Invalid parameter received in \"BackupType\"!", sites.type);
        return 0;
    }
    const CString number = ReferenceName(FieldAt(fields, 1), u"DBPRF");
    const CString file = EvaluateTextField(page, FieldAt(fields, 2), args.context);
    const CString prefix = ProjectPrefixOf(page, args, FieldAt(fields, 3));

    DataSource source(Host(page));
    // Connecting serves to learn what the profile stands for: whether it is local, its type, its
    // database name and password. The copy itself runs on the page's data database. Without a host
    // the connect is skipped and -101 is reported.
    if (Host(page) == nullptr || !source.Connect(prefix, number, CString(), false)) {
        Fail(args, Host(page) == nullptr ? -101 : source.errorCode,
             Host(page) == nullptr ? CString(u"Not connected to local database!") : source.errorText, sites.setUp);
        return 0;
    }
    if (!source.isLocal) {
        Fail(args, -6, u"Backup is only for local SQlite databases!", sites.notLocal);
        return 0;
    }
    // Only profile type 3 supplies a schema name and a password. With any other type both go to
    // the copy empty.
    const bool withProfile = source.remote.profileType == 3;
    const CString schema = withProfile ? source.remote.databaseName : CString();
    Database* data = DataDatabase(page);
    // Only a restore needs an existing file. A backup may name one that is not there yet, and an
    // empty name is caught by the next test.
    if (restore) {
        // A missing or empty file would replace the live database with nothing.
        platform::FileInfo info;
        if (file.IsEmpty() || !platform::GetFileInfo(file, info) || info.size == 0) {
            // differs: backup-restore-checked
            Fail(args, -103, CString(sites.copyMessage) + u"\r\nThe backup file does not exist or is empty!",
                 sites.copy);
            return 0;
        }
    }
    // The two direction flags are opposites: a backup passes true and false, a restore false and
    // true. The null test comes first, so the call is not reached without a data database.
    if (data == nullptr || file.IsEmpty() ||
        !data->Backup(schema, file, !restore, restore, withProfile, withProfile ? source.remote.password : CString())) {
        Fail(args, -103, sites.copyMessage, sites.copy);
        return 0;
    }
    Succeed(args);
    return 1;
}

}  // namespace

int32_t CmdDatabaseBackup(ActionPage& page, CommandArgs args)
{
    // The locations follow the member order of BackupSites: type, setup, not local, copy.
    return CopyDatabase(page, args, false,
                        {u"1.1809", u"1.1810", u"1.1812", u"1.1814", u"Error making database backup!"});
}

int32_t CmdDatabaseRestore(ActionPage& page, CommandArgs args)
{
    // `restore` is true here, which also switches on the check of the backup file before the live
    // database is touched.
    return CopyDatabase(page, args, true,
                        {u"1.1815", u"1.1816", u"1.1818", u"1.1820", u"Error restoring database backup!"});
}
