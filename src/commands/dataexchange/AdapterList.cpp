// The adapter list command over the platform's adapter query.
#include "commands/dataexchange/AdapterList.h"

#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "pages/CMyFormDlg.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/TextEscapes.h"
#include "platform/NetworkAdapters.h"

using namespace database_commands;

namespace dataexchange {

namespace {

// The first item replaces the list instead of being added to it, so that no separator leads the
// text.
void Append(CString& list, const CString& separator, const CString& item, bool first)
{
    if (first)
        list = item;
    else
        list += separator + item;
}

}  // namespace

// Works for an address of any length; no bytes give an empty text.
CString PhysicalAddressText(const std::vector<uint8_t>& bytes)
{
    CString text;
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (index > 0)
            text += u':';
        // The two-digit form comes from IntToHex; nothing here pads a small byte.
        text += IntToHex(bytes[index]);
    }
    return text;
}

// Fields 0 to 2 name the references for the addresses, the IPv4 addresses and the count; field 3
// is the separator expression. The return value is 0 in all outcomes, so a failure shows only
// through Fail.
int32_t ListNetworkAdapters(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // The expression is evaluated first and its control codes are decoded afterwards, so codes
    // that the evaluation produces count too.
    CString separator = DecodeControlCodes(EvaluateTextField(page, FieldAt(fields, 3), args.context));
    if (separator.IsEmpty())
        separator = u"\r";

    std::vector<platform::NetworkAdapter> adapters;
    // Both failures return before the assignments below, so the three references keep what they
    // held.
    switch (platform::ListNetworkAdapters(adapters)) {
    case platform::AdapterQueryResult::OutOfMemory:
        Fail(args, -5, u"Error allocating memory needed to call GetAdaptersAddresses!", u"1.1491");
        return 0;
    case platform::AdapterQueryResult::Failed:
        Fail(args, -5, u"Error executing GetAdaptersAddresses!", u"1.1492");
        return 0;
    case platform::AdapterQueryResult::Listed:
        break;
    }
    CString addresses;
    CString ipAddresses;
    int32_t count = 0;
    for (const platform::NetworkAdapter& adapter : adapters) {
        // Skipped here, an adapter adds nothing to either list and is not counted either.
        if (adapter.physicalAddress.empty())
            continue;
        Append(addresses, separator, PhysicalAddressText(adapter.physicalAddress), addresses.IsEmpty());
        Append(ipAddresses, separator, adapter.ipv4Address, ipAddresses.IsEmpty());
        ++count;
    }
    AssignToReference(page, FieldAt(fields, 0), addresses, true, true, args.context);
    AssignToReference(page, FieldAt(fields, 1), ipAddresses, true, true, args.context);
    AssignToReference(page, FieldAt(fields, 2), IntToString(count), true, false, args.context);
    Succeed(args);
    return 0;
}

}  // namespace dataexchange

// A null page ends the command with 0 and reports nothing.
int32_t CmdListNetworkAdapters(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? dataexchange::ListNetworkAdapters(*page, std::move(args)) : 0;
}
