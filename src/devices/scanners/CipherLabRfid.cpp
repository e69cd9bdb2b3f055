// The CipherLab RFID tag commands: read the tag in the field (449), read a tag by its
// identifier (450) and write a tag by its identifier (451), the data optionally in the
// "<n>" control-code form, with the library's error numbers turned into messages.
#include "devices/scanners/CipherLabLibrary.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"

#include <vector>

namespace scanners {
namespace {

using ReadRfidDataFunction = int32_t (*)(int32_t, char*, int32_t, int32_t, int32_t, int32_t, const char*, int32_t);
using WriteRfidDataFunction = int32_t (*)(const char*, int32_t, int32_t, int32_t*, int32_t, int32_t, const char*,
                                          int32_t);

// First argument of ReadRfidData: the field read passes this value and a null identifier, the read
// by identifier passes the next value and a 12-character one.
constexpr int32_t kReadInField = 1;
constexpr int32_t kReadByIdentifier = 2;
// The field read gets no length from the project, so this one number is both the buffer size told
// to the library and the length asked for.
constexpr int32_t kFieldReadBytes = 128;
// A tag's data length comes from the project: no buffer is made for more.
constexpr int32_t kMaximumTagLength = 65535;

// Ties one library result to the message and the location that ReportTagError hands to
// ReportFailure.
struct TagMessage {
    int32_t result;
    const char16_t* message;
    const char16_t* location;
};

// Reading and writing keep separate tables because a result they share, such as -273, is reported
// with a different location, and some results stand in one table only.
constexpr TagMessage kReadErrors[] = {
    {-101, u"Error reading tag(-101)! Reader not initialized", u"1.1565"},
    {-272, u"Error reading tag(-272)! Tag read failed", u"1.1566"},
    {-273, u"Error reading tag(-273)! Value over range", u"1.1567"},
    {-274, u"Error reading tag(-274)! Invalid length", u"1.1568"},
    {-278, u"Error reading tag(-278)! No tag", u"1.1569"},
    {-280, u"Error reading tag(-280)! Can not read tag", u"1.1570"},
    {-281, u"Error reading tag(-281)! Read timeout", u"1.1571"},
};

constexpr TagMessage kWriteErrors[] = {
    {-101, u"Error reading tag(-101)! Reader not initialized", u"1.1574"},
    {-273, u"Error reading tag(-273)! Value over range", u"1.1575"},
    {-274, u"Error reading tag(-274)! Invalid length", u"1.1576"},
    {-275, u"Error reading tag(-275)! Get Data failed", u"1.1577"},
    {-276, u"Error reading tag(-276)! Write failed", u"1.1578"},
    {-277, u"Error reading tag(-277)! Cannot write", u"1.1579"},
    {-278, u"Error reading tag(-278)! No tag", u"1.1589"},
    {-279, u"Error reading tag(-279)! Write timeout", u"1.1581"},
};

// The array length is deduced, so the loop covers the whole of either table. A result with no row
// gets a message built from the number and the location in other: -272 from a write, for example,
// is reported as "Error reading tag (-272)!" at 1.1582.
template <size_t Count>
void ReportTagError(const CommandArgs& args, const TagMessage (&table)[Count], int32_t r, const char16_t* other)
{
    for (const TagMessage& row : table)
        if (row.result == r) {
            ReportFailure(args, -903, row.message, row.location);
            return;
        }
    ReportFailure(args, -903, u"Error reading tag (" + IntToString(r) + u")!", other);
}

// The identifier as the library takes it: exactly 12 characters, padded with "0".
CString TagIdentifier(const CString& text)
{
    // Padding first and cutting afterwards gives 12 characters for any input length: "AB12"
    // becomes "AB1200000000", and a longer text loses its tail.
    return (text + u"000000000000").Left(12);
}

bool IsOn(ScannerFields& fields)
{
    // The comparison is on text, so only a field that comes out as exactly "1" switches the
    // conversion on.
    return fields.NumberText() == CString(u"1");
}

// The tag's bytes as the project sees them.
CString TagText(const std::vector<char>& buffer, int32_t count, bool encode)
{
    const CString text = CipherLabBytes(buffer, count);
    return encode ? EncodeControlCodes(text, false) : text;
}

}  // namespace

int32_t CmdCipherLabReadRfidData(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // The fields are taken in the order the action lists them, so these calls must not be swapped.
    const bool encode = IsOn(fields);
    const CString dataRef = fields.Reference();
    auto read = reinterpret_cast<ReadRfidDataFunction>(CipherLabEntry(CipherLabState(page), "ReadRfidData"));
    if (read == nullptr) {
        ReportFailure(args, -804, CipherLabMissingEntry("ReadRfidData"), u"1.1564");
        return 0;
    }
    // The extra zero byte lies beyond the 128 the library is told of.
    std::vector<char> buffer(kFieldReadBytes + 1, 0);
    const int32_t r = read(kReadInField, buffer.data(), kFieldReadBytes, 0, kFieldReadBytes, 5, nullptr, 0);
    // A negative result is an error number; zero or more is the count of bytes read, which TagText
    // needs below.
    if (r < 0) {
        ReportTagError(args, kReadErrors, r, u"1.1572");
        return 0;
    }
    StoreText(page, dataRef, TagText(buffer, r, encode), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdCipherLabReadRfidTag(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t offset = fields.Number();
    const bool encode = IsOn(fields);
    const int32_t length = fields.Number();
    const CString dataRef = fields.Reference();
    const CString countRef = fields.Reference();
    const CString identifier = TagIdentifier(fields.Text());
    const int32_t last = fields.Number();
    auto read = reinterpret_cast<ReadRfidDataFunction>(CipherLabEntry(CipherLabState(page), "ReadRfidData"));
    // Checked before the length, so a missing entry point is the failure reported even when the
    // length is wrong too.
    if (read == nullptr) {
        ReportFailure(args, -804, CipherLabMissingEntry("ReadRfidData"), u"1.1564");
        return 0;
    }
    // Must come before the buffer is made: a negative length cast to size_t would ask for an
    // enormous one. Zero passes and gives a one-byte buffer.
    if (length < 0 || length > kMaximumTagLength) {
        // differs: reader-values-refused
        ReportFailure(args, -903, u"Invalid RFID data length (" + IntToString(length) + u")!", u"1.2761");
        return 0;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    const auto narrow = StringToNarrow(identifier);
    // The library is told the full buffer size but asked for one byte less: length 16 gives a
    // buffer of 17 and a request for 16.
    const int32_t r = read(kReadByIdentifier, buffer.data(), length + 1, offset, length, 5, narrow.get(), last);
    if (r < 0) {
        ReportTagError(args, kReadErrors, r, u"1.1572");
        return 0;
    }
    // A count beyond the buffer stops at its end: the text and the count agree.
    buffer.push_back(0);
    const CString data = TagText(buffer, r, encode);
    // With length 16, a result of 40 is stored as 17, the size of the buffer before the byte was
    // appended.
    const int32_t taken = std::min<int32_t>(r, length + 1);
    // Both references are written only after a successful read; a failure above leaves them as
    // they were.
    StoreText(page, dataRef, data, args);
    StoreNumber(page, countRef, IntToString(taken), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdCipherLabWriteRfidData(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t offset = fields.Number();
    const bool decode = IsOn(fields);
    CString data = fields.Text();
    const CString identifier = TagIdentifier(fields.Text());
    const int32_t last = fields.Number();
    const CString countRef = fields.Reference();
    // Decoding comes before the conversion to bytes and before GetLength, so the library gets the
    // length of the decoded data and not that of its "<n>" form.
    if (decode)
        data = DecodeControlCodes(data);
    auto write = reinterpret_cast<WriteRfidDataFunction>(CipherLabEntry(CipherLabState(page), "WriteRfidData"));
    if (write == nullptr) {
        ReportFailure(args, -804, CipherLabMissingEntry("WriteRfidData"), u"1.1573");
        return 0;
    }
    const auto bytes = StringToMultiByte(data, 0);
    const auto narrow = StringToNarrow(identifier);
    // Starts at zero, so a call that succeeds without filling it in stores 0.
    int32_t written = 0;
    const int32_t r = write(bytes.get(), offset, data.GetLength(), &written, 5, 0, narrow.get(), last);
    // Here the result only tells success from failure; the byte count comes back through written,
    // unlike the read, where the result is the count.
    if (r < 0) {
        ReportTagError(args, kWriteErrors, r, u"1.1582");
        return 0;
    }
    StoreNumber(page, countRef, IntToString(written), args);
    ReportSuccess(args);
    return 0;
}

}  // namespace scanners
