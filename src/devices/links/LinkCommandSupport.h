// What the port, socket, SMS and dial-up commands share inside this folder: the state of a
// command's page, reading the parameter fields of a command in order, storing results, the
// text-to-byte rules of device text and the bounds that end reads a project left without a
// time-out.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <string>

class AppState;
class CMyFormDlg;

namespace links::link_support {

// The application state of a command's page; null without a page or without a state.
AppState* StateOf(CMyFormDlg* page);

// The fields of a command's parameter text, split at U+0002 and taken in order; a field
// past the end reads as empty.
class LinkFields {
public:
    LinkFields(CMyFormDlg* page, const CommandArgs& args);
    // The next field as written (a reference).
    CString Reference();
    // The next field evaluated as a text expression.
    CString Text();
    // The next field evaluated numerically, as the text the evaluation gives.
    CString NumberText();
    // The next field evaluated numerically and read with StringToInt.
    int32_t Number();
    // A field taken as written, evaluated as a number.
    int32_t EvaluateNumber(const CString& field) const;

private:
    CString Next();

    CMyFormDlg* m_page;
    const CommandArgs& m_args;
    CString m_rest;
    bool m_exhausted = false;
};

// Stores a result into a reference: raw text, or with the number rule (true, yes, false
// and no become 1 and 0).
void StoreRaw(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args);
void StoreNumber(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args);

// Device text: one byte per character (the low byte of each UTF-16 unit) and back.
std::string TextToDeviceBytes(const CString& text);
// One character per byte, of the byte's value; with `coded` each byte below 32, the
// double quote and "<" as "<" + its decimal value + ">".
CString DeviceBytesToText(const unsigned char* bytes, int count, bool coded);

// What ends a read that has no time-out of its own, or a discard on a line that never
// falls silent: the [PortLimits] section of the device settings, "ReadByteLimit" (bytes,
// default 1048576) and "ReadTimeLimit" (milliseconds, default 60000).
struct ReadBounds {
    int64_t bytes;
    int64_t milliseconds;
};
ReadBounds GetReadBounds();

// The seconds of the system clock (the C library's `time`) and its milliseconds.
int64_t ClockSeconds();
int64_t ClockTicks();

}  // namespace links::link_support
