// The service request commands (404 to 407): list the service's entries, read and write
// an entry's record and post one value, under a service password deciphered only in
// memory. Each runs one service request on a holder that is never shown.
#include "sync/control/commands/SyncCommands.h"

#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "pages/CMyFormDlg.h"
#include "sync/control/commands/SyncCommandSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <array>

using namespace sync_commands;

namespace {

// Record fields 14, 15, 24, 25, 34 and 35 (indexes 5, 6, 10, 11, 15, 16) hold numbers.
bool IsNumberField(size_t index)
{
    // Index i belongs to command field 4 + i, so index 5 is field 9. Reading and writing a record
    // share this test, which keeps a field the same kind both ways.
    return index == 5 || index == 6 || index == 10 || index == 11 || index == 15 || index == 16;
}

// The stored (scrambled) password field, deciphered and then evaluated.
CString ServicePassword(const CommandFields& fields)
{
    // The order matters: the field is taken raw, as evaluating it at once would work on the
    // scrambled text. Unscrambling gives back the expression, and that is evaluated.
    return fields.Evaluate(UnscrambleText(fields.Raw(2), StoredPasswordKey(), true));
}

// The fixed true is the silent flag and matches the one the commands pass to Finish. It is also
// why a refused answer can simply return here, with no task bar to hide.
void Prepare(SynchronizationDialog& holder, const CommandFields& fields)
{
    PrepareHolder(holder, fields, fields.Profile(1), true);
}

}  // namespace

int32_t CmdSyncServiceRequest2(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString password = ServicePassword(fields);
    const CString separator = fields.Separator(5);
    const CString prefix = fields.Prefix(6);
    SynchronizationDialog holder;
    Prepare(holder, fields);
    CString list;
    int count = 0;
    const bool ok = holder.SyncActionServiceRequest2(password, list, count, prefix) != 0;
    // The list is measured with the separator that is about to replace each \x02 mark. A refusal
    // leaves fields 3 and 4 unchanged.
    if (ok && RefuseAnswerPastCap(fields, {&list}, u'\x02', separator))
        return 0;
    if (ok) {
        list.Replace(CString(u'\x02'), separator);
        fields.Store(3, list, true);
        fields.Store(4, IntToString(count), false);
    }
    Finish(fields, holder, ok, u"1.1447;", true);
    return 0;
}

// Spreads the 17 texts of the record over fields 4 to 20, which puts the prefix in field 21.
int32_t CmdSyncServiceRequest3(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString password = ServicePassword(fields);
    const CString entry = fields.Text(3);
    const CString prefix = fields.Prefix(21);
    SynchronizationDialog holder;
    Prepare(holder, fields);
    std::array<CString, 17> record;
    const bool ok = holder.SyncActionServiceRequest3(password, entry, record, prefix) != 0;
    // The whole record is checked before the first store, so a refusal does not leave the targets
    // with half of it.
    if (ok)
        for (const CString& field : record)
            if (RefuseAnswerPastCap(fields, {&field}))
                return 0;
    if (ok) {
        for (size_t i = 0; i < record.size(); ++i)
            fields.Store(4 + i, record[i], !IsNumberField(i));
    }
    Finish(fields, holder, ok, u"1.1448;", true);
    return 0;
}

int32_t CmdSyncServiceRequest4(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString password = ServicePassword(fields);
    const CString entry = fields.Text(3);
    // Marks the values that were given. It tells a field left out (0) from one whose expression
    // yields an empty text (1), which the values alone could not show; this is why the loop tests
    // the raw field and not its result.
    std::array<unsigned char, 17> send{};
    std::array<CString, 17> values;
    for (size_t i = 0; i < values.size(); ++i) {
        if (fields.Raw(4 + i).IsEmpty())
            continue;
        send[i] = 1;
        values[i] = IsNumberField(i) ? fields.NumericText(4 + i) : fields.Text(4 + i);
    }
    const CString prefix = fields.Prefix(21);
    SynchronizationDialog holder;
    Prepare(holder, fields);
    const bool ok = holder.SyncActionServiceRequest4(password, entry, send, values, prefix) != 0;
    Finish(fields, holder, ok, u"1.1449;", true);
    return 0;
}

int32_t CmdSyncServiceRequest5(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString password = ServicePassword(fields);
    const CString entry = fields.Text(3);
    // Field 4 wins when both are filled, and field 5 is then not evaluated: 12 in field 4 and
    // "abc" in field 5 send type "T" with 12. With both empty, type "S" goes out with the result
    // of the empty field 5.
    const bool numeric = !fields.Raw(4).IsEmpty();
    const CString type = numeric ? u"T" : u"S";
    const CString value = numeric ? fields.NumericText(4) : fields.Text(5);
    const CString prefix = fields.Prefix(7);
    SynchronizationDialog holder;
    Prepare(holder, fields);
    int accepted = 0;
    const bool ok = holder.SyncActionServiceRequest5(password, entry, type, value, accepted, prefix) != 0;
    // Stored as it came whenever the request succeeded, so a 0 ends up in field 6 and is not
    // reported as a failure.
    if (ok)
        fields.Store(6, IntToString(accepted), false);
    Finish(fields, holder, ok, u"1.1450;", true);
    return 0;
}
