// The digest command over the foundation's digest functions. A successful digest leaves
// the error record as it was; a file that cannot be read and an unknown algorithm store
// the empty result and say so in the record.
#include "commands/system/DigestCommand.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/Digest.h"
#include "pages/CMyFormDlg.h"

#include <string>
#include <vector>

namespace {

using namespace command_support;

int NumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return StringToInt(EvaluateNumericField(page, field, args.context));
}

// The bytes of a text: U+FEFF and the text as UTF-16 little-endian units, or the low byte
// of each unit.
std::string TextBytes(const CString& text, bool unicode)
{
    std::string bytes;
    if (unicode) {
        bytes.reserve(static_cast<size_t>(text.GetLength() + 1) * 2);
        bytes += '\xFF';
        bytes += '\xFE';
        for (char16_t unit : text.View()) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    } else {
        bytes.reserve(static_cast<size_t>(text.GetLength()));
        for (char16_t unit : text.View())
            bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

}  // namespace

int32_t CmdDigest(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int algorithm = NumberOf(*page, FieldAt(fields, 0), args);
    const bool fromFile = NumberOf(*page, FieldAt(fields, 1), args) == 1;
    const bool unicode = NumberOf(*page, FieldAt(fields, 2), args) == 1;
    const CString data = EvaluateTextField(*page, FieldAt(fields, 3), args.context);
    const CString reference = FieldAt(fields, 4);
    const CString key = EvaluateTextField(*page, FieldAt(fields, 5), args.context);
    const int iterations = NumberOf(*page, FieldAt(fields, 6), args);

    CString result;
    if (algorithm < 1 || algorithm > 5) {
        AssignToReference(*page, reference, result, true, true, args.context);
        // differs: digest-failure-codes
        Fail(args, -6, u"Invalid digest algorithm!", u"1.2811");
        return 0;
    }
    if (fromFile) {
        switch (algorithm) {
        case 1: result = Crc32HexOfFile(data); break;
        case 2: result = Md5HexOfFile(data); break;
        case 3: result = Sha256HexOfFile(data); break;
        case 4: result = HmacSha256OfFile(data, key); break;
        default: result = Pbkdf2Sha256OfFile(data, key, iterations); break;
        }
        // Every digest of a readable file has digits, that of an empty file too.
        if (result.IsEmpty()) {
            AssignToReference(*page, reference, result, true, true, args.context);
            Fail(args, -503, u"Error opening file!", u"1.2810");
            return 0;
        }
    } else {
        const std::string bytes = TextBytes(data, unicode);
        switch (algorithm) {
        case 1: result = Crc32HexOfBytes(bytes.data(), bytes.size()); break;
        case 2: result = Md5HexOfBytes(bytes.data(), bytes.size()); break;
        case 3: result = Sha256HexOfBytes(bytes.data(), bytes.size()); break;
        case 4: result = HmacSha256Hex(bytes.data(), bytes.size(), key); break;
        default: result = Pbkdf2Sha256Hex(bytes.data(), bytes.size(), key, iterations); break;
        }
    }
    AssignToReference(*page, reference, result, true, true, args.context);
    return 0;
}
