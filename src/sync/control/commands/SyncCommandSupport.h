// What the commands that reach the synchronisation server share: their fields split at
// U+0002 and read by kind (SYN(n), PRJ(name), text, number, flag, target), results stored
// through target references, the error record of the run, the command-side profile row
// of MFSYN and the baud-rate index turned into bits per second.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "sync/link/ServerLink.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class CMyFormDlg;
class Query;
class SynchronizationDialog;

namespace sync_commands {

class CommandFields {
public:
    CommandFields(CMyFormDlg& page, const CommandArgs& args);
    // Field n counted from 1; past the end the empty text.
    CString Raw(size_t n) const;
    // SYN(n): the text n, empty when the field has not exactly that form.
    CString Profile(size_t n) const;
    // PRJ(name): the table prefix of the project.
    CString Prefix(size_t n) const;
    CString Text(size_t n) const;
    // An expression evaluated as a text field.
    CString Evaluate(const CString& expression) const;
    CString NumericText(size_t n) const;
    int Number(size_t n) const;
    bool Flag(size_t n) const { return Number(n) == 1; }
    // A separator field: evaluated, control codes decoded, empty giving a carriage return.
    CString Separator(size_t n) const;
    // Stores a value through the target reference of field n (nothing for an empty field).
    void Store(size_t n, const CString& value, bool asText) const;
    void Fail(int32_t code, const CString& message, const CString& location) const;
    void Succeed() const;
    CMyFormDlg& Page() const { return m_page; }
    const CommandArgs& Args() const { return m_args; }

private:
    CMyFormDlg& m_page;
    const CommandArgs& m_args;
    std::vector<CString> m_fields;
};

// Whether a server's answer is too long to be stored: the length each text would have
// once every `from` character is replaced by the separator (the separator empty: nothing
// is replaced) is checked against the cap on texts, and the first past it fails the
// command with the cap's error. Nothing has been stored then.
bool RefuseAnswerPastCap(const CommandFields& fields, std::initializer_list<const CString*> texts,
                         char16_t from = 0, const CString& separator = CString());

// The bits per second of a baud-rate index 1 to 9; any other number as given.
int BaudRateOfIndex(int index);

enum class ProfileRow { Found, Failed, Missing };
// Runs "Select <columns> From <prefix>MFSYN Where SYNNUM = n" with n checked as a plain
// decimal number (anything else fails without a statement).
ProfileRow SelectProfileRow(Query& query, const CString& columns, const CString& prefix, const CString& number);

// The holder of a dialog-hosted command, set as every such command sets it.
void PrepareHolder(SynchronizationDialog& holder, const CommandFields& fields, const CString& number, bool silent);
// Copies the holder's failure into the error record with the command's location in
// front, or clears the record; then hides the task bar after a shown run.
void Finish(const CommandFields& fields, SynchronizationDialog& holder, bool ok, const CString& location,
            bool silent);

}  // namespace sync_commands
