// The default printing and communication messages, their readers, and the store of
// command 88. Indices are checked as unsigned, so negative ones are refused as well.
#include "runtime/MessageTables.h"

#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"

#include <utility>

namespace {

// Each row carries its own index because the printing numbers have a gap: 11 has no row, so a
// row's position in the array is not its message number (the row for 12 is the twelfth, at
// position 11).
struct DefaultMessage {
    int index;
    const char16_t* text;
};

// Printing messages; 0 and 1 frame a file name ("Can't open file" + quote, name, quote).
constexpr DefaultMessage kDefaultPrintMessages[] = {
    {0, u"Can't open file\""},
    {1, u"\""},
    {2, u"Error reading the Document from Database!"},
    {3, u"Error selecting printer."},
    {4, u"Error reading printer layout."},
    {5, u"Wrong Number of arguments for the function:"},
    {6, u"Error executing printer instruction."},
    {7, u"Invalid SQL Function!"},
    {8, u"Error executing N1 SQL function!"},
    {9, u"Error executing N2 SQL function!"},
    {10, u"Error reading printer layout or end of layout not found!"},
    {12, u"Error executing N3 SQL function!"},
    {13, u"Continue Printing?"},
    {14, u"Click ok to continue printing..."},
    {15, u"Can't open port."},
    {16, u"Error initializing printer!"},
    {17, u"Can't configure Serial Port!"},
    {18, u"Error reading the tables from the Data Base!"},
    {19, u"Error reading synchronization configuration!"},
    {20, u"Error executing an SQL query in a remote database!"},
    {21, u"Error writing to printer port!"},
    {22, u"Error validating certified documents requirements!"},
    {23, u"Error generating barcode image!"},
    {24, u"Error starting/finishing page or document in printer"},
};

// Communication messages 0 to 54, in index order. A trailing blank is followed by a
// port, number, host or file name when shown; 48 to 54 are button captions.
constexpr const char16_t* kDefaultCommMessages[] = {
    u"Establishing local connection...",
    u"Opening COM port ",
    u"Opened COM port ",
    u"Unable to send identification!",
    u"Didn't received confirmation!",
    u"Invalid confirmation!",
    u"Authorized!",
    u"Not authorized!",
    u"Failed to establish local connection...",
    u"Unable to open COM port ",
    u"Establishing GSM connection...",  // 10
    u"Calling ",
    u"Call Established!",
    u"Failed to establish GSM connection...",
    u"Invalid phone number!",
    u"Phone busy!",
    u"TimeOut calling ",
    u"Error writing to port ",
    u"Establishing TCP/IP connection...",
    u"Opening port ",
    u"Opened port ",  // 20
    u"Failed to establish TCP/IP connection...",
    u"Unable to connect to ",
    u"Sending files!",
    u"Sent all files!",
    u"Error in communication!",
    u"Error compressing file ",
    u"Error sending file ",
    u"Receiving files!",
    u"Error receiving files!",
    u"Received all files!",  // 30
    u"Error receiving files!",
    u"Unable to send end of communication!",
    u"Didn't receive end of communication!",
    u"End of communication!",
    u"Processing files!",
    u"Online Request!",
    u"Sending request!",
    u"Error sending request!",
    u"Waiting for answer!",
    u"Error receiving answer!",  // 40
    u"Received answer!",
    u"Error! Invalid answer!",
    u"Error copying file!",
    u"Receiving answer...",
    u"Processing files on server!",
    u"Please wait...",
    u"Establishing Bluetooth connection...",
    u"Ok",
    u"Abort",
    u"Cancel",  // 50
    u"Ignore",
    u"No",
    u"Retry",
    u"Yes",
};
// The communication rows carry no index, so position alone decides the number. The count catches a
// row added or dropped, but not two rows swapped; a new text belongs at the end.
static_assert(std::size(kDefaultCommMessages) == 55, "communication defaults cover indices 0 to 54");

// The casts fold both bounds into one comparison: -1 turns into the largest unsigned value and
// fails against the limit. This holds only while the limit itself is not negative.
bool IsIndexBelow(int index, int limit)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(limit);
}

}  // namespace

// Writes just the slots listed in the defaults; slot 11 and any other slot without a row keep the
// text they had.
void MessageTables::SetDefaultPrintMessages()
{
    // Held over the whole loop, so that a reader taking the same lock cannot get in while the
    // table is half filled.
    std::lock_guard lock(m_lock);
    for (const DefaultMessage& message : kDefaultPrintMessages)
        printMessages[static_cast<size_t>(message.index)] = CString(message.text);
}

void MessageTables::SetDefaultCommMessages()
{
    // Entries without a default are emptied, so that no text of an earlier project's run
    // outlives the defaults.
    std::lock_guard lock(m_lock);
    // The loop runs over the table, not the defaults: slots 0 to 54 get their text and any slot
    // from 55 on becomes empty.
    for (size_t index = 0; index < commMessages.size(); ++index)
        commMessages[index] = index < std::size(kDefaultCommMessages) ? CString(kDefaultCommMessages[index]) : CString();
}

CString MessageTables::PrintMessageAt(int index) const
{
    if (!IsIndexBelow(index, kPrintMessageCount))
        return CString();
    std::lock_guard lock(m_lock);
    // The returned string is built before the lock is released, so a writer cannot change the slot
    // in the middle of the read.
    return printMessages[static_cast<size_t>(index)];
}

// An empty result means either an index out of range or a slot without text; callers cannot tell
// the two apart.
CString MessageTables::GetCommMessage(int index) const
{
    if (!IsIndexBelow(index, kCommMessageCount))
        return CString();
    std::lock_guard lock(m_lock);
    return commMessages[static_cast<size_t>(index)];
}

// Takes the index from 0. One out of range is dropped silently and leaves the table as it was.
void MessageTables::SetCommMessage(int index, const CString& text)
{
    if (!IsIndexBelow(index, kCommMessageCount))
        return;
    std::lock_guard lock(m_lock);
    commMessages[static_cast<size_t>(index)] = text;
}

// An index has to pass two limits, the readable one here and the table's own in PrintMessageAt.
CString GetPrintMessage(const MessageTables& tables, int index)
{
    if (!IsIndexBelow(index, kReadablePrintMessages))
        return CString();
    return tables.PrintMessageAt(index);
}

// Joins up to two messages with the caller's texts. Indices 0 and 1 with first text A.TXT and an
// empty second text give: Can't open file"A.TXT". A negative index leaves its message out.
CString ComposePrintMessage(const MessageTables& tables, int firstIndex, const CString& firstText, int secondIndex,
                            const CString& secondText)
{
    if (firstIndex < 0 && secondIndex < 0)
        return CString();
    // One index too large empties the whole result; without this check the caller's texts would
    // still appear, with a hole where the message belongs.
    if (firstIndex >= kReadablePrintMessages || secondIndex >= kReadablePrintMessages)
        return CString();
    // Without a first message the first text leads: -1, "COM1: ", 15 and an empty text give "COM1:
    // Can't open port."
    if (firstIndex < 0)
        return firstText + GetPrintMessage(tables, secondIndex) + secondText;
    if (secondIndex < 0)
        return GetPrintMessage(tables, firstIndex) + firstText + secondText;
    return GetPrintMessage(tables, firstIndex) + firstText + GetPrintMessage(tables, secondIndex) + secondText;
}

// Passes the index on unchanged, counted from 0, unlike the entry numbers in
// SetCommMessagesFromParameter, which count from 1.
void SetCommMessage(MessageTables& tables, int index, const CString& text)
{
    tables.SetCommMessage(index, text);
}

// Each entry holds a number and an expression, and the evaluated expression becomes the message.
// Entries are applied in order, so the later of two with the same number wins; messages not named
// keep their text.
void SetCommMessagesFromParameter(MessageTables& tables, const CString& parameter,
                                  const std::function<CString(const CString& expression)>& evaluate)
{
    Tokenizer entries(parameter, kCommMessageEntrySeparator);
    while (entries.HasMoreTokens()) {
        const CString entry = entries.NextToken();
        const int number = StringToInt(GetDelimitedField(entry, 0, kCommMessageFieldSeparator));
        // Evaluated before the number is checked, so an expression runs even when its result is
        // then discarded. The table's lock is not held here, which lets the callback read or set
        // messages itself.
        const CString value = evaluate(GetDelimitedField(entry, 1, kCommMessageFieldSeparator));
        // Shifts the numbering down by one: entry 1 sets slot 0 and entry 55 sets slot 54, the
        // caption "Yes". An entry numbered 0 or less is skipped and the loop goes on.
        if (number >= 1 && number <= kCommMessageCount)
            tables.SetCommMessage(number - 1, value);
    }
}
