// The UHF reader open command (321) and tag commands (323 to 326) over "RFID18K6CReader.dll"
// or "SkyeDll.dll": each evaluates its fields, needs the library the open command loaded,
// looks up all the exports of its branch before it calls one, and ends with one error
// record entry. The access password is unscrambled only when it is used and reaches no
// message.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/RfidCommandFrame.h"
#include "devices/rfid/uhf/UhfReader.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <cstring>
#include <memory>
#include <vector>

namespace rfid {
namespace {

using namespace uhf;
using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// The largest word or block count a read asks for, and the most tag records an inventory
// takes: beyond them a count is refused before anything is allocated.
constexpr int32_t kMaxReadCount = 0x8000;
constexpr int32_t kMaxTagRecords = 0xFFFF;

// A text as the libraries take it: one byte per character, zero-terminated.
std::unique_ptr<char[]> Narrow(const CString& text)
{
    // The caller owns the returned buffer. In calls written as Narrow(x).get() it is a temporary
    // that lives until the full expression ends, so the pointer is good for that library call and
    // not after it.
    return StringToNarrow(text);
}

// The loaded library, or null with "Reader not initialized!" reported at the location.
AppState* LoadedState(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    // The state is used without a null test here, so each command must have passed
    // HasApplicationState first. On null the caller just returns, because the failure is already
    // recorded.
    AppState& state = *page->appState;
    return ReaderReady(state.uhfReaderLibrary != nullptr, args, location) ? &state : nullptr;
}

// A tag id or data field of "SkyeDll.dll": codes decoded with the flag, and turned into
// hexadecimal unless the id format is already hexadecimal.
CString SkyeHexField(const AppState& state, const CString& text, bool codes)
{
    // Codes are decoded before the conversion, so a control code becomes the digits of the
    // character it stands for. "AB" becomes "4142", while with id format 2 "E200" stays "E200".
    const CString decoded = codes ? DecodeControlCodes(text) : text;
    return state.uhfIdFormat == 2 ? decoded : StringToHex(decoded);
}

// Hexadecimal data from "SkyeDll.dll" as the project gets it.
CString SkyeDataText(const AppState& state, const CString& hex, bool codes)
{
    // This is the way back from SkyeHexField. With id format 2 the digits go out unchanged and the
    // codes flag has no effect.
    return state.uhfIdFormat == 2 ? hex : HexToText(hex, codes);
}

// Runs create, open and set-mode strictly in that order and stops at the first that returns
// non-zero. The caller has already stored id format, filter and kind in the state, so those stay
// set even when a step here fails.
void OpenRfid18K6C(AppState& state, const CommandArgs& args)
{
    if (state.uhfReaderLibrary == nullptr) {
        state.uhfReaderLibrary = platform::LoadLibrary(kRfid18K6CLibrary);
        if (state.uhfReaderLibrary == nullptr) {
            ReportFailure(args, -801, u"Error loading RFID18K6CReader.dll!\r\n" + GetLastErrorText(false), u"1.1768");
            return;
        }
    }
    ExportLookup lookup(state, args, kRfid18K6CLibrary);
    UhfRfidCreateFn create = nullptr;
    UhfRfidOpenFn open = nullptr;
    UhfRfidSetOperationModeFn setMode = nullptr;
    // The || chain stops at the first export that is missing, so at most one lookup failure comes
    // up, and the reader has not been touched by then.
    if (!lookup.Find(create, "RFIDCreate", u"1.1769") || !lookup.Find(open, "RFIDOpen", u"1.1770") ||
        !lookup.Find(setMode, "RFIDSetOperationMode", u"1.1807"))
        return;
    int32_t created = 0;
    {
        // The library gets a zeroed buffer to work in. Its contents are not looked at afterwards;
        // only the return value decides.
        std::vector<uint8_t> buffer(UHF_CREATE_BUFFER_BYTES, 0);
        created = create(buffer.data());
    }
    if (created != 0) {
        ReportFailure(args, -910, u"Error initializing reader!", u"1.1771");
        return;
    }
    if (open(0) != 0) {
        ReportFailure(args, -910, u"Error opening reader port!", u"1.1772");
        return;
    }
    if (setMode(1) != 0) {
        ReportFailure(args, -910, u"Error configuring reader!", u"1.1808");
        return;
    }
    ReportSuccess(args);
}

// Port and baud code matter only in this branch; the other one opens with a fixed argument.
// BaudRate turns the project's code into the rate that OpenPort receives.
void OpenSkye(AppState& state, const CommandArgs& args, int32_t port, int32_t baudCode)
{
    const int32_t rate = BaudRate(baudCode);
    if (state.uhfReaderLibrary == nullptr) {
        state.uhfReaderLibrary = platform::LoadLibrary(kSkyeLibrary);
        if (state.uhfReaderLibrary == nullptr) {
            ReportFailure(args, -801, u"Error loading SkyeDll.dll!\r\n" + GetLastErrorText(false), u"1.1125");
            return;
        }
    }
    ExportLookup lookup(state, args, kSkyeLibrary);
    UhfSkyeOpenPortFn openPort = nullptr;
    if (!lookup.Find(openPort, "OpenPort", u"1.1126"))
        return;
    // Zero means failure here, the reverse of RFIDOpen. The other "SkyeDll.dll" calls in these
    // commands are tested the same way, so a check must not be copied from one branch to the
    // other.
    if (openPort(port, rate) == 0) {
        ReportFailure(args, -910, u"Error opening reader port!", u"1.1127");
        return;
    }
    ReportSuccess(args);
}

// Runs one inventory, then collects the ids antenna by antenna and tag by tag. It gets no type
// target, so the project's type variable keeps its value in this branch.
void InventoryRfid18K6C(CMyFormDlg* page, AppState& state, const CommandArgs& args, const CString& idTarget,
                        const CString& countTarget, const CString& separator)
{
    ExportLookup lookup(state, args, kRfid18K6CLibrary);
    UhfRfidInventoryFn inventory = nullptr;
    UhfRfidGetAntennaStatusFn antennaStatus = nullptr;
    UhfRfidGetAccessDataFn accessData = nullptr;
    UhfRfidCancelOperationFn cancel = nullptr;
    if (!lookup.Find(inventory, "RFIDInventory", u"1.1777") ||
        !lookup.Find(antennaStatus, "RFIDGetAntennaStatus", u"1.1778") ||
        !lookup.Find(accessData, "RFIDGetAccessData", u"1.1779") ||
        !lookup.Find(cancel, "RFIDCancelOperation", u"1.1779"))
        return;
    UhfInventoryResult result{};
    inventory(0, 0, 0, &result, 1, 3000);
    // The outcome is read from the result structure, not from a return value. Both fields must be
    // zero; otherwise the command ends before anything is stored, and the targets keep their
    // earlier contents.
    if (result.status != 0 || result.detail != 0) {
        ReportFailure(args, -903, u"Error reading tags or no tag found!", u"1.1780");
        return;
    }
    cancel();
    TagIdList ids(separator);
    for (int32_t antenna = 0; antenna < result.antennaCount; ++antenna) {
        // A fresh zeroed status for each antenna: if the call fills in nothing, tagCount is 0 and
        // the inner loop does not run, instead of repeating the count of the antenna before.
        UhfAntennaStatus status{};
        antennaStatus(antenna, &status);
        for (int32_t tag = 0; tag < status.tagCount; ++tag) {
            UhfAccessData record{};
            // For this export zero means that there is no record. A record of length 0 carries no
            // id, so both cases are passed over and neither is counted.
            if (accessData(antenna, tag, &record) == 0 || record.length == 0)
                continue;
            // A tag seen by two antennas turns up in both inner loops; AddUnique rather than Add
            // keeps it from being listed twice.
            ids.AddUnique(AccessDataId(record));
        }
    }
    // The number comes from the list and not from the antennas' tag counts, so it agrees with the
    // ids stored next to it.
    scanners::StoreNumber(page, countTarget, IntToString(ids.Count()), args);
    scanners::StoreText(page, idTarget, ids.Text(), args);
    ReportSuccess(args);
}

// Works in two steps: InventoryTag gives the number of tags, then GetTags fills that many records.
// Ids and types go into two lists in the same order, so the n-th type belongs to the n-th id.
void InventorySkye(CMyFormDlg* page, AppState& state, const CommandArgs& args, const CString& idTarget,
                   const CString& typeTarget, const CString& countTarget, const CString& separator, bool codes)
{
    ExportLookup lookup(state, args, kSkyeLibrary);
    UhfSkyeInventoryTagFn inventoryTag = nullptr;
    UhfSkyeGetTagsFn getTags = nullptr;
    if (!lookup.Find(inventoryTag, "InventoryTag", u"1.1131") || !lookup.Find(getTags, "GetTags", u"1.1132"))
        return;
    int32_t count = 0;
    if (inventoryTag(&count) == 0) {
        ReportFailure(args, -915, u"Error reading tags or no tag found!", u"1.1133");
        return;
    }
    // The count comes from the library and sizes the vector below; a negative one would turn into
    // a huge size_t. 65535 still passes and 65536 is refused. Zero is no error: it stores the
    // number 0 and empty lists.
    if (count < 0 || count > kMaxTagRecords) {
        // differs: reader-values-refused
        ReportFailure(args, -907, u"Invalid tag count from reader!", u"1.1213");
        return;
    }
    TagIdList ids(separator);
    TagIdList types(separator);
    if (count > 0) {
        std::vector<UhfTagRecord> records(static_cast<size_t>(count), UhfTagRecord{});
        // GetTags receives only a pointer and no capacity, so the vector must hold the full count
        // that InventoryTag gave before this call.
        getTags(records.data());
        for (const UhfTagRecord& record : records) {
            // A filter of 0 lets every type through. The test stands before both Add calls;
            // skipping only one of them would shift ids against types.
            if (state.uhfTagTypeFilter != 0 && state.uhfTagTypeFilter != record.type)
                continue;
            const CString id = TagRecordId(record);
            ids.Add(state.uhfIdFormat == 2 ? id : HexToText(id, codes));
            types.Add(IntToString(record.type));
        }
    }
    scanners::StoreNumber(page, countTarget, IntToString(ids.Count()), args);
    scanners::StoreText(page, idTarget, ids.Text(), args);
    scanners::StoreText(page, typeTarget, types.Text(), args);
    ReportSuccess(args);
}

// Filled by CmdUhfReaderReadTag. The "SkyeDll.dll" branch alone looks at tagType, and bank plays
// no part there when tagType is 3. The unit of count depends on the branch: words of two bytes, or
// blocks for tagType 3.
struct ReadFields {
    int32_t tagType;
    int32_t bank;
    CString tagId;
    int32_t start;
    int32_t count;
    CString target;
    bool codes;
};

// Selects the tag if an id is given, reads the words as raw bytes and deselects again. Without an
// id neither select nor deselect is called. Once a tag is selected, each way out has to deselect
// it.
void ReadRfid18K6C(CMyFormDlg* page, AppState& state, const CommandArgs& args, const ReadFields& read)
{
    ExportLookup lookup(state, args, kRfid18K6CLibrary);
    UhfRfidSelectEpcFn select = nullptr;
    UhfRfidDeselectEpcFn deselect = nullptr;
    UhfRfidTagReadFileFn readFile = nullptr;
    if (!lookup.Find(select, "RFIDSelectEPC", u"1.1781") || !lookup.Find(deselect, "RFIDDeselectEPC", u"1.1782") ||
        !lookup.Find(readFile, "RFIDTagReadFile", u"1.1783"))
        return;
    const bool selected = !read.tagId.IsEmpty();
    // The id goes to the library as the project wrote it; unlike in SkyeHexField, neither the
    // codes flag nor the id format changes it.
    if (selected && select(Narrow(read.tagId).get()) != 0) {
        ReportFailure(args, -903, u"Error selecting tag!", u"1.1784");
        return;
    }
    // Words become bytes: a count of 6 asks for 12 bytes. The caller's limit of 0x8000 words keeps
    // this at 65536 at most, so the product cannot overflow.
    const int32_t length = read.count * 2;
    // The extra byte keeps the vector from being empty when the count is 0, so data() points at a
    // real element, and it leaves a zero after the data.
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + 1, 0);
    // The start is also given in words, so 4 becomes byte offset 8. Doubling it in 64 bits avoids
    // signed overflow for large project values.
    const int32_t result = readFile(Rfid18K6CBank(read.bank), static_cast<int32_t>(int64_t{read.start} * 2),
                                    buffer.data(), length, state.uhfAccessPassword);
    // Success is the exact number of bytes asked for. A shorter read counts as a failure, and none
    // of it is stored.
    if (result != length) {
        if (selected)
            deselect();
        ReportFailure(args, -903, u"Error reading tags or no tag found!", u"1.1785");
        return;
    }
    // The length is passed along because tag memory may hold zero bytes, which would otherwise
    // look like the end of the text.
    const CString text = MultiByteToString(reinterpret_cast<const char*>(buffer.data()), length, 0);
    scanners::StoreText(page, read.target, read.codes ? EncodeControlCodes(text, false) : text, args);
    if (selected)
        deselect();
    ReportSuccess(args);
}

// Tag type 3 is read by blocks and addressed with the tag id; any other type is read by words from
// a bank, and there the tag id is not used. Both ways leave hexadecimal digits in the buffer,
// which SkyeDataText converts for the project.
void ReadSkye(CMyFormDlg* page, AppState& state, const CommandArgs& args, const ReadFields& read)
{
    ExportLookup lookup(state, args, kSkyeLibrary);
    std::vector<char> buffer;
    if (read.tagType == 3) {
        const CString tagId = SkyeHexField(state, read.tagId, read.codes);
        UhfSkyeReadIsoBlockFn readBlock = nullptr;
        if (!lookup.Find(readBlock, "ReadISO180006BBlock", u"1.1135"))
            return;
        // Eight bytes a block at most: room for all their digits.
        buffer.assign(Gen2ReadBufferBytes(read.count * 4), 0);
        // The start is passed as decimal text, whereas the other branch passes the address that
        // Gen2Address builds from bank and start.
        if (readBlock(Narrow(IntToString(read.start)).get(), read.count, Narrow(tagId).get(), buffer.data()) == 0) {
            ReportFailure(args, -903, u"Error reading data from TAG!", u"1.1136");
            return;
        }
    } else {
        // Tested before the lookup and before Gen2Address is called, so a refused start never
        // becomes an address.
        if (!IsGen2Start(read.start)) {
            // differs: reader-values-refused
            ReportFailure(args, -903, u"Invalid start address!", u"1.1199");
            return;
        }
        UhfSkyeReadGen2BlockFn readBlock = nullptr;
        if (!lookup.Find(readBlock, "ReadGen2Block", u"1.1137"))
            return;
        // ReadGen2Block gets the word count but not the buffer size, so the buffer must be sized
        // from that same count.
        buffer.assign(Gen2ReadBufferBytes(read.count), 0);
        if (readBlock(Narrow(Gen2Address(read.bank, read.start)).get(), read.count, buffer.data()) == 0) {
            ReportFailure(args, -903, u"Error reading data from TAG!", u"1.1138");
            return;
        }
    }
    const CString hex = BufferText(buffer.data(), buffer.size());
    scanners::StoreText(page, read.target, SkyeDataText(state, hex, read.codes), args);
    ReportSuccess(args);
}

// The data arrives with its control codes already decoded by CmdUhfReaderWriteTag. The codes flag
// is kept only for the tag id, which SkyeHexField decodes later; decoding the data again would
// change it.
struct WriteFields {
    int32_t tagType;
    int32_t bank;
    CString tagId;
    int32_t start;
    CString data;
    bool codes;
};

// Selects the tag if an id is given, writes the data as hexadecimal digits and deselects before
// judging the result, so that success and failure both leave the tag deselected.
void WriteRfid18K6C(AppState& state, const CommandArgs& args, const WriteFields& write)
{
    ExportLookup lookup(state, args, kRfid18K6CLibrary);
    UhfRfidSelectEpcFn select = nullptr;
    UhfRfidDeselectEpcFn deselect = nullptr;
    UhfRfidTagBlockWriteFn blockWrite = nullptr;
    if (!lookup.Find(select, "RFIDSelectEPC", u"1.1786") || !lookup.Find(deselect, "RFIDDeselectEPC", u"1.1787") ||
        !lookup.Find(blockWrite, "RFIDTagBlockWrite", u"1.1788"))
        return;
    const bool selected = !write.tagId.IsEmpty();
    if (selected && select(Narrow(write.tagId).get()) != 0) {
        ReportFailure(args, -903, u"Error selecting tag!", u"1.1789");
        return;
    }
    // The id format is not consulted in this branch: the data is taken as text and always
    // converted.
    const CString hex = StringToHex(write.data);
    const int32_t written = blockWrite(Rfid18K6CBank(write.bank), state.uhfAccessPassword,
                                       static_cast<uint16_t>(write.start), hex.GetLength(), Narrow(hex).get());
    if (selected)
        deselect();
    // The call is given the number of digits but answers in characters: for "ABCD" it gets 8
    // digits, and only an answer of 4 counts as success.
    if (written != write.data.GetLength()) {
        ReportFailure(args, -904, u"Error writing tags or no tag found!", u"1.1790");
        return;
    }
    ReportSuccess(args);
}

// Brings the data to hexadecimal digits and a byte count, then writes it by blocks for tag type 3
// or by whole words otherwise. An odd number of bytes needs a read first, since a word is two
// bytes.
void WriteSkye(AppState& state, const CommandArgs& args, const WriteFields& write)
{
    CString hex;
    int32_t bytes = 0;
    if (state.uhfIdFormat == 2) {
        hex = write.data;
        // Two digits make one byte, so "E2001A" counts as 3 bytes. In the other case each
        // character is one byte: "ABC" becomes "414243", also 3 bytes.
        bytes = (hex.GetLength() + 1) / 2;
    } else {
        hex = StringToHex(write.data);
        bytes = write.data.GetLength();
    }
    // Empty data is a success without a lookup or a write, so the tag stays as it is.
    if (bytes == 0) {
        ReportSuccess(args);
        return;
    }
    ExportLookup lookup(state, args, kSkyeLibrary);
    if (write.tagType == 3) {
        const CString tagId = SkyeHexField(state, write.tagId, write.codes);
        UhfSkyeWriteIsoBlockFn writeBlock = nullptr;
        if (!lookup.Find(writeBlock, "WriteISO180006BBlock", u"1.1140"))
            return;
        // This export takes the length in bytes, while WriteGen2Block below takes it in words.
        if (writeBlock(Narrow(IntToString(write.start)).get(), bytes, Narrow(tagId).get(), Narrow(hex).get()) == 0) {
            ReportFailure(args, -903, u"Error writing data to TAG!", u"1.1140");
            return;
        }
        ReportSuccess(args);
        return;
    }
    if (!IsGen2Start(write.start)) {
        // differs: reader-values-refused
        ReportFailure(args, -904, u"Invalid start address!", u"1.1200");
        return;
    }
    UhfSkyeReadGen2BlockFn readBlock = nullptr;
    UhfSkyeWriteGen2BlockFn writeBlock = nullptr;
    // Both exports are needed even when an even byte count will use only the write, so a missing
    // one shows up before the tag is touched.
    if (!lookup.Find(readBlock, "ReadGen2Block", u"1.1141") || !lookup.Find(writeBlock, "WriteGen2Block", u"1.1142"))
        return;
    // Held in a variable because the read and the write of an odd length must use the same
    // address.
    const auto address = Narrow(Gen2Address(write.bank, write.start));
    // Rounded up to whole words: 4 bytes are 2 words, and 3 bytes are 2 words as well, the second
    // only half filled.
    const int32_t words = (bytes + 1) / 2;
    if (bytes % 2 == 0) {
        if (writeBlock(address.get(), words, Narrow(hex).get()) == 0) {
            ReportFailure(args, -904, u"Error writing data to TAG!", u"1.1145");
            return;
        }
        ReportSuccess(args);
        return;
    }
    // The last word is only half covered: its other byte is written back as the tag holds it.
    std::vector<char> buffer(Gen2ReadBufferBytes(words), 0);
    if (readBlock(address.get(), words, buffer.data()) == 0) {
        ReportFailure(args, -903, u"Error reading data from TAG!", u"1.1143");
        return;
    }
    const CString held = BufferText(buffer.data(), buffer.size());
    // Each word is four digits, so 2 words need 8.
    if (held.GetLength() < words * 4) {
        // Without the digits of the uncovered byte the write would change it.
        ReportFailure(args, -903, u"Error reading data from TAG!", u"1.1215");
        return;
    }
    // For "414243" and held digits "11223344", Mid(6) gives "44" and the merged text is
    // "41424344": three new bytes and the old fourth one.
    const CString merged = hex + held.Mid(hex.GetLength());
    if (writeBlock(address.get(), words, Narrow(merged).get()) == 0) {
        ReportFailure(args, -904, u"Error writing data to TAG!", u"1.1144");
        return;
    }
    ReportSuccess(args);
}

}  // namespace

// Stores the settings that the later commands depend on, then hands over to the branch of the
// chosen library. As in the other commands, the return value is 0 on every path; the outcome is in
// the error record.
std::int32_t CmdUhfReaderOpen(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t port = fields.Number();
    const int32_t baudCode = fields.Number();
    const int32_t idFormat = fields.Number();
    const int32_t typeFilter = fields.Number();
    const int32_t library = fields.Number();
    AppState& state = *page->appState;
    state.uhfIdFormat = idFormat;
    state.uhfTagTypeFilter = typeFilter;
    // Any value other than kKindRfid18K6C selects "SkyeDll.dll", so the kind is always one of the
    // two that the later commands tell apart.
    state.uhfReaderKind = library == kKindRfid18K6C ? kKindRfid18K6C : kKindSkye;
    // A password set for an earlier reader must not go along with reads and writes on the newly
    // opened one.
    state.uhfAccessPassword = 0;
    if (state.uhfReaderKind == kKindRfid18K6C)
        OpenRfid18K6C(state, args);
    else
        OpenSkye(state, args, port, baudCode);
    return 0;
}

// differs: uhf-inventory-whole-id
std::int32_t CmdUhfReaderInventory(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString idTarget = fields.Reference();
    const CString typeTarget = fields.Reference();
    const CString countTarget = fields.Reference();
    const CString separator = fields.Separator();
    const bool codes = fields.Number() == 1;
    AppState* state = LoadedState(page, args, u"1.1130");
    if (state == nullptr)
        return 0;
    if (state->uhfReaderKind == kKindRfid18K6C)
        InventoryRfid18K6C(page, *state, args, idTarget, countTarget, separator);
    else
        InventorySkye(page, *state, args, idTarget, typeTarget, countTarget, separator, codes);
    return 0;
}

// Evaluates the fields in the order the project lists them; the calls must not be reordered, as
// each takes the next field.
std::int32_t CmdUhfReaderReadTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    ReadFields read;
    read.tagType = fields.Number();
    read.bank = fields.Number();
    read.tagId = fields.Text();
    read.start = fields.Number();
    read.count = fields.Number();
    read.target = fields.Reference();
    read.codes = fields.Number() == 1;
    AppState* state = LoadedState(page, args, u"1.1134");
    if (state == nullptr)
        return 0;
    // Done once for both branches, which size their buffers from the count: a negative value would
    // become a huge size. Zero passes, and so does 0x8000 itself.
    if (read.count < 0 || read.count > kMaxReadCount) {
        // differs: reader-values-refused
        ReportFailure(args, -903, u"Invalid word count!", u"1.1214");
        return 0;
    }
    if (state->uhfReaderKind == kKindRfid18K6C)
        ReadRfid18K6C(page, *state, args, read);
    else
        ReadSkye(page, *state, args, read);
    return 0;
}

std::int32_t CmdUhfReaderWriteTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    WriteFields write;
    write.tagType = fields.Number();
    write.bank = fields.Number();
    write.tagId = fields.Text();
    write.start = fields.Number();
    write.data = fields.Text();
    write.codes = fields.Number() == 1;
    // Decoded here for both branches, before any length is taken from the data, so that lengths
    // count the decoded characters.
    if (write.codes)
        write.data = DecodeControlCodes(write.data);
    AppState* state = LoadedState(page, args, u"1.1139");
    if (state == nullptr)
        return 0;
    if (state->uhfReaderKind == kKindRfid18K6C)
        WriteRfid18K6C(*state, args, write);
    else
        WriteSkye(*state, args, write);
    return 0;
}

// Turns the scrambled field into eight hexadecimal characters. One branch then keeps the password
// as a number for later calls, the other sends it to the library at once.
std::int32_t CmdUhfReaderSendPassword(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // Both fields are evaluated before the reader is looked at, as every command of the
    // family does: the plain password expression runs even when no reader is open.
    const CString scrambled = fields.Reference();
    // The unscrambled text is itself a project expression, so it is evaluated to get the password.
    // An empty field skips both steps and gives an empty password.
    CString password = scrambled.IsEmpty()
                           ? CString()
                           : fields.EvaluateText(UnscrambleText(scrambled, StoredPasswordKey(), true));
    const bool codes = fields.Number() == 1;
    AppState* state = LoadedState(page, args, u"1.1146");
    if (state == nullptr)
        return 0;
    // The order matters: codes are decoded first, the characters are then turned into digits
    // unless id format 2 says they already are, and the length is fixed last, on the digits.
    if (codes)
        password = DecodeControlCodes(password);
    if (state->uhfIdFormat != 2)
        password = StringToHex(password);
    password = EightCharacterPassword(password);
    if (state->uhfReaderKind == kKindRfid18K6C) {
        // Eight digits fill 32 bits exactly, so the cast loses nothing; "FFFFFFFF" would not fit a
        // signed 32-bit number. No library call is made here: success means the password is
        // stored, and ReadRfid18K6C and WriteRfid18K6C pass it with each access until the next
        // open resets it.
        state->uhfAccessPassword = static_cast<uint32_t>(HexToInt64(password));
        ReportSuccess(args);
        return 0;
    }
    ExportLookup lookup(*state, args, kSkyeLibrary);
    UhfSkyeSendAccessPassFn sendAccessPass = nullptr;
    if (!lookup.Find(sendAccessPass, "SendAccessPass", u"1.1147"))
        return 0;
    // A named buffer instead of a temporary, so that it can still be reached for wiping after the
    // call.
    std::unique_ptr<char[]> narrow = Narrow(password);
    const int32_t accepted = sendAccessPass(narrow.get());
    // Wiped before the result is tested, so both outcomes are covered. A plain memset on memory
    // about to be freed may be optimized away; explicit_bzero is not.
    explicit_bzero(narrow.get(), std::strlen(narrow.get()));
    if (accepted == 0) {
        ReportFailure(args, -915, u"Error sending password!", u"1.1148");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
