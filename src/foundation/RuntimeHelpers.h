// Small routines the page, control, device and command code share: the page's list of
// changed controls, the page's event flags, creating a registry key path, the
// certificate-pinning check of web requests and the phone radio's result callback.
#pragma once

#include "platform/CString.h"
#include "platform/Registry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// The page's list of changed controls. Its text is empty, or "#;" followed by each listed
// control number and ";" in the order marked ("#;12;7;"); a control unmarked and marked
// again goes to the end. Marking and unmarking take constant time, so that a list whose
// actions change thousands of controls stays linear.
class ChangedControlList {
public:
    void Mark(int32_t controlNumber);
    void Unmark(int32_t controlNumber);
    bool IsEmpty() const { return m_marks.empty(); }
    CString Text() const;
    // The text, leaving the list empty.
    CString Take();

private:
    void DropStaleEntries();

    // Each mark in order, with the number of the mark; an entry whose number is no
    // longer the control's in m_marks was unmarked (or marked again later).
    std::vector<std::pair<int32_t, uint64_t>> m_order;
    std::unordered_map<int32_t, uint64_t> m_marks;
    uint64_t m_nextMark = 0;
};

// The page events that a page raises only when its event list names them.
enum class PageEvent {
    Click, OpenForm, CloseForm, AfterOpenForm, ScreenRotation, KeyPressed, RClick, XButtonClick,
    Monitor, OnSysTrayClick, OnNetConnect, OnNetDisconnect, OnWakeup, OnScanned, OnBaracodaScanned,
    OnIdle, ScanTriggerPressed, ScanTriggerReleased, GPIEvent, OnRFIDTagFound, PlaneChanged,
    BTDeviceFound, BTDiscoveryFinished,
};
constexpr size_t kPageEventCount = 23;

struct PageEventInfo {
    const char16_t* code;       // the event code of the project's event lists
    const char16_t* traceText;  // the start of the event's trace text
};
// The code and trace text of a page event.
const PageEventInfo& GetPageEventInfo(PageEvent event);

// One flag per page event, set when the page's event list holds its code.
struct PageEventFlags {
    std::array<bool, kPageEventCount> flags{};
    bool IsSet(PageEvent event) const { return flags[static_cast<size_t>(event)]; }
};
// Clears every flag, then sets those whose codes the list (codes separated by U+0002,
// compared without regard to case) names.
void ParseFormEventFlags(PageEventFlags& pageFlags, CString eventList);

// Creates or opens each key of a "\"-separated path below the root; the walk ends at the
// first empty name. Empty text on success, else the error text of the failing key.
CString CreateRegistryKeyPath(platform::HKEY root, CString keyPath);

// This runtime cannot pin server certificates: a request that asks for pinning is
// refused with the error text; empty text lets the request go on.
CString CheckCertificatePinning(const void* connection, CString firstPinning, CString secondPinning, int flag,
                                CString firstText, CString secondText);

// The phone radio's answer to the cell information command. `exchange` is the command's
// array of eight texts: the state ("1" cell tower request pending, "2" operator request
// pending, "0" answered), mobile country code, mobile network code, location area code,
// cell identity, base station identity, GPRS cell identity, GPRS base station identity.
constexpr size_t kRadioExchangeSize = 8;
void RadioInfoResultCallback(uint32_t resultCode, uint32_t commandId, const void* record, size_t recordSize,
                             CString* exchange);
