// Reading a communication profile from the MFSYN table of the running project (or of a
// linked project through its prefix) into the holder's record; the row reader and the
// empty-field form are shared with the profile dialog.
#include "actions/CommandReferences.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/SynchronizationDialog.h"

namespace {

// Turns one row of the profile table into a CommunicationProfile. ReadSyncProfile checks the
// number, queries the row, then passes it through ReadProfileRow and NormalForm, so callers get a
// record with its passwords deciphered and its empty link fields filled. A failed reading leaves
// the record untouched and sets code -403 when the number or the statement is no good, or -404
// when no row matches.
constexpr const char16_t* kReadError = u"Error reading synchronization configuration!";

}  // namespace

// Fields are taken by position, so the order here must match the column list in
// kMfsynProfileColumns; a column inserted there shifts everything after it.
void ReadProfileRow(const Query& query, CommunicationProfile& profile)
{
    profile.linkKind = query.GetField(0);
    profile.port = query.GetField(1);
    profile.baudRate = query.GetField(2);
    profile.parity = query.GetField(3);
    profile.dataBits = query.GetField(4);
    profile.stopBits = query.GetField(5);
    profile.flowControl = query.GetField(6);
    profile.timeout = query.GetField(7);
    profile.tries = query.GetField(8);
    profile.wait = query.GetField(9);
    CString receive = query.GetField(10);
    receive.MakeUpper();
    // The two flags have opposite defaults: only "N" turns receive off, while only "S" turns
    // alternative on. An empty field therefore gives receive true and alternative false.
    profile.receive = receive != u"N";
    CString alternative = query.GetField(11);
    alternative.MakeUpper();
    profile.alternative = alternative == u"S";
    profile.connection = query.GetField(12);
    profile.server = query.GetField(13);
    profile.phone = query.GetField(14);
    profile.user = query.GetField(15);
    profile.password = UnscrambleText(query.GetField(16), StoredPasswordKey(), true);
    profile.makerPassword = UnscrambleText(query.GetField(17), StoredPasswordKey(), true);
    profile.connectionManager = query.GetField(18);
    profile.cipher = StringToInt(query.GetField(19)) == 1;
}

void NormalForm(CommunicationProfile& profile)
{
    // Connection, user and the passwords are left out on purpose of this list's effect: they stay
    // empty when the row has nothing for them.
    for (CString* value : {&profile.linkKind, &profile.port, &profile.baudRate, &profile.parity, &profile.dataBits,
                           &profile.stopBits, &profile.flowControl, &profile.timeout, &profile.tries, &profile.wait,
                           &profile.server, &profile.phone})
        if (value->IsEmpty())
            *value = kEmptyProfileValue;
}

bool SynchronizationDialog::ReadSyncProfile(const CString& prefix)
{
    // The number goes into the statement only as a plain decimal number.
    CString number;
    // The null test comes first because the database is reached through the state further down.
    if (appState == nullptr || !command_references::ProfileNumberLiteral(profile.number, number)) {
        SetFailure(-403, kReadError, u"3.3");
        return false;
    }
    Query query(appState->projectDatabase);
    const CString sql =
        CString(u"Select ") + kMfsynProfileColumns + u" From " + QuoteSchemaPrefix(prefix) + u"MFSYN Where SYNNUM = " + number;
    if (appState->projectDatabase == nullptr || !query.Execute(sql)) {
        SetFailure(-403, kReadError, u"3.3");
        return false;
    }
    // The statement ran but found no profile with this number, hence a different code and location
    // from a failed read.
    if (!query.MoveFirst() || query.IsEOF()) {
        SetFailure(-404, kReadError, u"3.4");
        return false;
    }
    ReadProfileRow(query, profile);
    NormalForm(profile);
    return true;
}
