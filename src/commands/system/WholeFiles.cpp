// The whole-file commands: one open, one transfer and one close per action, in the
// encodings and <n> notation of the numbered files.
#include "commands/system/WholeFiles.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "commands/system/NumberedFiles.h"
#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace command_support;

int NumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return StringToInt(EvaluateNumericField(page, field, args.context));
}

}  // namespace

// differs: whole-file-names
int32_t CmdReadUnicodeFile(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString name = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    const CString reference = FieldAt(fields, 1);
    const int encoding = NormalizeFileEncoding(NumberOf(*page, FieldAt(fields, 2), args));
    const bool encode = NumberOf(*page, FieldAt(fields, 3), args) == 1;

    std::FILE* stream = platform::OpenFile(name, u"rb");
    if (stream == nullptr) {
        Fail(args, -503, u"Error opening file!", u"1.1538");
        return 0;
    }
    // The length of the file opened, all 64 bits of it: a file past 4 GiB is not taken for
    // the few bytes of its length's low 32 bits.
    // differs: whole-read-past-4gib
    uint64_t length = StreamLength(stream);
    if (encoding == kFileEncodingUtf16) {
        unsigned char mark[2];
        // A file shorter than the mark is read as it is.
        if (std::fread(mark, 1, 2, stream) != 2) {
            std::fseek(stream, 0, SEEK_SET);
        } else {
            if (!(mark[0] == 0xFF && mark[1] == 0xFE)) {
                std::fclose(stream);
                Fail(args, -503, u"The file is not unicode!", u"1.1539");
                return 0;
            }
            length = length >= 2 ? length - 2 : 0;
        }
    } else if (encoding == kFileEncodingUtf8) {
        unsigned char mark[3];
        if (std::fread(mark, 1, 3, stream) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
            length = length >= 3 ? length - 3 : 0;
        else
            std::fseek(stream, 0, SEEK_SET);
    }
    // A file whose text would pass the cap is refused before it is read: each UTF-16
    // unit takes 2 bytes, an ANSI character 1, a UTF-8 unit 1 to 3.
    const uint64_t fewestUnits = encoding == kFileEncodingUtf16 ? length / 2
                                 : encoding == kFileEncodingUtf8 ? (length + 2) / 3
                                                                 : length;
    if (RefuseTextPastCap(args, fewestUnits)) {
        std::fclose(stream);
        return 0;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length) + 2);
    if (std::fread(bytes.data(), 1, length, stream) != length) {
        std::fclose(stream);
        Fail(args, -507, u"Error reading data from file!", u"1.1540");
        return 0;
    }
    std::fclose(stream);

    CString text;
    if (encoding == kFileEncodingUtf16) {
        std::u16string units(length / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        text = CString(std::move(units));
    } else if (encoding == kFileEncodingUtf8) {
        text = Utf8ToString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(length));
    } else {
        std::u16string units(length, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = bytes[i];
        text = CString(std::move(units));
    }
    if (encode)
        text = EncodeControlCodes(text, false);
    if (RefuseTextPastCap(args, static_cast<uint64_t>(text.GetLength())))
        return 0;
    AssignToReference(*page, reference, text, true, true, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdWriteUnicodeFile(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString name = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    CString text = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    const int encoding = NormalizeFileEncoding(NumberOf(*page, FieldAt(fields, 2), args));
    const bool decode = NumberOf(*page, FieldAt(fields, 3), args) == 1;

    CreateFileFolder(name);
    // differs: whole-files
    // The text goes beside the file it replaces, which stays as it was until the new text
    // is whole: a failed write leaves the old file and no part of the new one.
    platform::WholeFile file;
    if (!file.Create(name)) {
        Fail(args, -503, u"Error opening file!", u"1.1541");
        return 0;
    }
    if (decode)
        text = DecodeControlCodes(text);
    if (encoding == kFileEncodingUtf16) {
        static const unsigned char kMark[2] = {0xFF, 0xFE};
        if (std::fwrite(kMark, 1, 2, file.Stream()) != 2 || std::fflush(file.Stream()) != 0) {
            file.Abandon();
            Fail(args, -508, u"Error writing unicode marker in file!", u"1.1542");
            return 0;
        }
    }
    const std::string bytes = EncodeFileText(text, encoding);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
    // The bytes reach the file only when the stream is flushed: a failed commit is a
    // failed write too.
    if (!written || !file.Commit()) {
        file.Abandon();
        Fail(args, -508, u"Error writing data to file!",
             encoding == kFileEncodingUtf16 ? u"1.1543" : encoding == kFileEncodingUtf8 ? u"1.1966" : u"1.1544");
        return 0;
    }
    Succeed(args);
    return 0;
}

int32_t CmdFileExists(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    AssignToReference(*page, FieldAt(fields, 1), FileExists(path) ? u"1" : u"0", false, false, args.context);
    return 0;
}
