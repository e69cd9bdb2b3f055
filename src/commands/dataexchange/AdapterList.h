// The network adapter list command (action 430): the physical addresses, the first IPv4
// addresses and the number of the adapters that have a physical address, stored into
// three references.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>
#include <vector>

class CMyFormDlg;

int32_t CmdListNetworkAdapters(CMyFormDlg* page, CommandArgs args);  // 430

namespace dataexchange {

// A physical address as text: each byte as two upper-case hexadecimal digits, joined by
// ":" (00:1A:2B:3C:4D:5E).
CString PhysicalAddressText(const std::vector<uint8_t>& bytes);

int32_t ListNetworkAdapters(ActionPage& page, CommandArgs args);

}  // namespace dataexchange
