// The two tables of user-visible texts that the application state keeps: the printing
// messages of the print engine and the communication messages that the synchronisation
// link and its dialogs show as status lines and button captions. Both start empty and
// get their English defaults each time a project opens; a project may replace
// communication texts for its own run (action command 88).
#pragma once

#include "platform/CString.h"

#include <array>
#include <functional>
#include <mutex>

constexpr int kPrintMessageCount = 50;
// Readers refuse a printing message index of this value or more.
constexpr int kReadablePrintMessages = 25;
constexpr int kCommMessageCount = 60;

// Separators of command 88's parameter: entries, and number from expression.
constexpr char16_t kCommMessageEntrySeparator = u'\u0004';
constexpr char16_t kCommMessageFieldSeparator = u'\u0005';

// Both tables. Print jobs and asynchronous action sets read and write them from their
// own threads, so every access goes through the table's lock and hands out copies.
class MessageTables {
public:
    // Assigns the printing defaults; indices without a default are left as they are.
    void SetDefaultPrintMessages();
    // Assigns the communication defaults of indices 0 to 54; the rest is left as it is.
    void SetDefaultCommMessages();

    // The printing message of an index 0 to 49 (empty text outside). Readers of the
    // print engine use GetPrintMessage below, which stops at 24.
    CString PrintMessageAt(int index) const;
    // The communication message of an index 0 to 59, or the empty text.
    CString GetCommMessage(int index) const;
    // Replaces a communication message when the index is 0 to 59; otherwise nothing.
    void SetCommMessage(int index, const CString& text);

private:
    mutable std::mutex m_lock;
    std::array<CString, kPrintMessageCount> printMessages;
    std::array<CString, kCommMessageCount> commMessages;
};

// The printing message of an index 0 to 24, else the empty text (negative included).
CString GetPrintMessage(const MessageTables& tables, int index);

// A text built from two printing messages and two texts; a negative index leaves its
// message out, both negative or either 25 or more give the empty text:
// message(first) + firstText + message(second) + secondText.
CString ComposePrintMessage(const MessageTables& tables, int firstIndex, const CString& firstText, int secondIndex,
                            const CString& secondText);

// Replaces communication message index (0 to 59); any other index does nothing.
void SetCommMessage(MessageTables& tables, int index, const CString& text);

// Command 88: the parameter is a list of entries separated by U+0004, each a message
// number counted from 1 and an expression separated by U+0005. Each expression is
// evaluated through `evaluate` and stored as communication message number - 1; numbers
// outside 1 to 60 change nothing.
void SetCommMessagesFromParameter(MessageTables& tables, const CString& parameter,
                                  const std::function<CString(const CString& expression)>& evaluate);
