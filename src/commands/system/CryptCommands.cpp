// The encrypt and decrypt commands over FileCipher. A file given as its own destination
// (by the same name or by another name of the same file) is replaced through two
// time-stamped temporary files, so a failure leaves the source or says where it is.
// The access code and the container signature are settings of the "Keys" section: the
// fiscal operations exist only once the access code is configured, and no container is
// made or read before the signature is.
#include "commands/system/CryptCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "companion/CompanionInterface.h"
#include "companion/TransportDocument.h"
#include "foundation/CipherContainer.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "platform/WholeFile.h"
#include "platform/WholeFileParts.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace command_support;

constexpr char16_t kArgumentSeparator = u'\x08';
constexpr const char16_t* kAccessCodeSetting = u"AccessCode";
constexpr const char16_t* kContainerSignatureSetting = u"ContainerSignature";

// The locations of one command and mode, in the order of the result table below.
struct Locations {
    const char16_t* sourceNotOpened;
    const char16_t* outputNotCreated;
    const char16_t* cipherFailed;
    const char16_t* outOfMemory;
    const char16_t* wrongSignature;
    const char16_t* otherResult;
    const char16_t* notConfigured;
};

// differs: fixed-keys-configured
constexpr Locations kEncryptFile = {u"1.1026", u"1.1027", u"1.1030", u"1.1031", u"1.1033", u"1.1033", u"1.1063"};
constexpr Locations kEncryptText = {u"1.1034", u"1.1035", u"1.1038", u"1.1039", u"1.1041", u"1.1041", u"1.1063"};
constexpr Locations kDecryptFile = {u"1.1046", u"1.1047", u"1.1050", u"1.1051", u"1.1052", u"1.1053", u"1.1064"};
constexpr Locations kDecryptText = {u"1.1054", u"1.1055", u"1.1058", u"1.1059", u"1.1060", u"1.1061", u"1.1064"};

// The in-place route's locations: move to the second name, move back failed, moved
// back, delete.
struct InPlaceLocations {
    const char16_t* moveSource;
    const char16_t* restoreFailed;
    const char16_t* restored;
    const char16_t* deleteSource;
};

constexpr InPlaceLocations kEncryptInPlace = {u"1.1022", u"1.1023", u"1.1024", u"1.1025"};
constexpr InPlaceLocations kDecryptInPlace = {u"1.1042", u"1.1043", u"1.1044", u"1.1045"};

int NumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return StringToInt(EvaluateNumericField(page, field, args.context));
}

CString Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

// Reports a container result other than success.
void ReportContainer(const CommandArgs& args, int result, const CString& firstLine, const Locations& at)
{
    switch (result) {
    case FileCipher::kInputNotOpened:
        Fail(args, -503, firstLine + u"\r\nCan't open the source file!", at.sourceNotOpened);
        break;
    case FileCipher::kOutputNotOpened:
        Fail(args, -508, firstLine + u"\r\nCan't create the new file!", at.outputNotCreated);
        break;
    case FileCipher::kCipherFailed:
        Fail(args, -1, firstLine + u"\r\nError in encryption/decryption process!", at.cipherFailed);
        break;
    case FileCipher::kOutOfMemory:
        Fail(args, -5, firstLine + u"\r\nError allocating memory to buffers!", at.outOfMemory);
        break;
    case FileCipher::kWrongSignature:
        Fail(args, -1, firstLine + u"\r\nUser signature doesn't match!", at.wrongSignature);
        break;
    default:
        Fail(args, -1, firstLine, at.otherResult);
        break;
    }
}

// The nineteen digits handed to every container as the user signature; none while the
// setting is missing or is not nineteen digits.
std::optional<FileCipher::Signature> ContainerSignature()
{
    const CString text = platform::GetKeySetting(kContainerSignatureSetting, CString());
    if (text.GetLength() != 19)
        return std::nullopt;
    FileCipher::Signature digits{};
    for (int index = 0; index < 19; ++index) {
        const char16_t unit = text.GetAt(index);
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        digits[static_cast<size_t>(index)] = unit - u'0';
    }
    return digits;
}

// The fields every run reads before the access code is tested.
struct CryptFields {
    int mode = 0;
    CString password;
    bool unicode = false;
    CString data;     // field 4, evaluated
    CString target;   // field 5, unevaluated
    CString asText;   // field 6, unevaluated
};

CryptFields ReadFields(CMyFormDlg& page, const CommandArgs& args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    CryptFields read;
    read.mode = NumberOf(page, FieldAt(fields, 0), args);
    read.password =
        EvaluateTextField(page, UnscrambleText(FieldAt(fields, 1), StoredPasswordKey(), true), args.context);
    read.unicode = NumberOf(page, FieldAt(fields, 2), args) == 1;
    read.data = EvaluateTextField(page, FieldAt(fields, 3), args.context);
    read.target = FieldAt(fields, 4);
    read.asText = FieldAt(fields, 5);
    return read;
}

void Store(CMyFormDlg& page, const CommandArgs& args, const CString& reference, const CString& value)
{
    AssignToReference(page, reference, value, true, true, args.context);
}

CString Part(const CString& text, int index)
{
    return GetDelimitedField(text, index, kArgumentSeparator);
}

// The fiscal operation of the suffix ".1" to ".9" of the access code.
void RunFiscalOperation(CMyFormDlg& page, const CommandArgs& args, int operation, const CryptFields& fields)
{
    AppState* state = page.appState;
    Database* database = DataDatabase(page);
    if (operation == 3) {
        CompanionInterface companion(state, database, Part(fields.data, 0), Part(fields.data, 1),
                                     Part(fields.data, 2));
        CString message;
        const CString result =
            SubmitTransportDocument(companion, Part(fields.data, 3), Part(fields.data, 4), Part(fields.data, 5),
                                    static_cast<uint32_t>(StringToInt(Part(fields.data, 6))), message);
        if (result.IsEmpty()) {
            Fail(args, -1, message, u"1.1825");
            return;
        }
        Store(page, args, fields.target, result);
        Succeed(args);
        return;
    }
    CompanionInterface companion(state, database, CString(), CString(), CString());
    const CString applicationFolder = page.GetEnvironmentValue(EnvironmentValue::ApplicationFolder);
    CString error;
    switch (operation) {
    case 1: {
        // The record is cleared before signing and stays so: a failed signing shows as
        // the empty signature stored, its text not reported.
        Succeed(args);
        const CString signature = companion.SignDocument(applicationFolder, fields.data, error);
        Store(page, args, fields.target, signature);
        break;
    }
    case 2: {
        const CString signature = EvaluateTextField(page, fields.target, args.context);
        if (companion.VerifySignature(applicationFolder, fields.data, signature, error) == 1)
            Succeed(args);
        else
            Fail(args, -1, u"Error verifying signature!\r\n" + error, u"0");
        break;
    }
    case 4:
        Store(page, args, fields.target, companion.GetCountry());
        Succeed(args);
        break;
    case 5:
    case 6:
        error = operation == 5 ? companion.ReadUserData(Part(fields.data, 0), Part(fields.data, 1))
                               : companion.UpdateUserPassword(Part(fields.data, 0), Part(fields.data, 1));
        if (error.IsEmpty())
            Succeed(args);
        else
            Fail(args, -1, error, u"0");
        break;
    case 7:
    case 8: {
        CString result;
        error = operation == 7 ? companion.EncryptText(Part(fields.data, 0), result)
                               : companion.DecryptText(Part(fields.data, 0), result);
        if (!error.IsEmpty()) {
            Fail(args, -1, error, u"0");
            break;
        }
        Store(page, args, fields.target, result);
        Succeed(args);
        break;
    }
    default:  // 9
        Store(page, args, fields.target, companion.GetCurrentUserKey());
        Succeed(args);
        break;
    }
}

// The suffix 1 to 9 when the password is the access code followed by it, else 0. Without
// a configured access code every password is an ordinary one.
int FiscalOperation(const CString& password)
{
    const CString accessCode = platform::GetKeySetting(kAccessCodeSetting, CString());
    if (accessCode.IsEmpty())
        return 0;
    for (int suffix = 1; suffix <= 9; ++suffix)
        if (password == accessCode + u"." + IntToString(suffix))
            return suffix;
    return 0;
}

// The bytes of a text: U+FEFF and the text as UTF-16 little-endian units, or the low byte
// of each unit.
std::vector<unsigned char> TextBytes(const CString& text, bool unicode)
{
    std::vector<unsigned char> bytes;
    if (unicode) {
        bytes.reserve(static_cast<size_t>(text.GetLength() + 1) * 2);
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
        for (char16_t unit : text.View()) {
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
    } else {
        bytes.reserve(static_cast<size_t>(text.GetLength()));
        for (char16_t unit : text.View())
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    }
    return bytes;
}

CString CharactersOfBytes(const unsigned char* bytes, size_t count)
{
    std::u16string text(count, u'\0');
    for (size_t index = 0; index < count; ++index)
        text[index] = bytes[index];
    return CString(std::move(text));
}

struct Direction {
    bool encrypt;
    const char16_t* fileLine;
    const char16_t* bufferLine;
    const Locations& file;
    const Locations& text;
    const InPlaceLocations& inPlace;
};

const Direction kEncrypting = {true, u"Error encrypting file!", u"Error encrypting buffer!", kEncryptFile,
                               kEncryptText, kEncryptInPlace};
const Direction kDecrypting = {false, u"Error decrypting file!", u"Error decrypting buffer!", kDecryptFile,
                               kDecryptText, kDecryptInPlace};

// File mode: straight from the source to another file, or in place.
void RunFileMode(CMyFormDlg& page, const CommandArgs& args, const Direction& direction, const CryptFields& fields,
                 const std::string& key, const FileCipher::Signature& signature, bool asText)
{
    const CString& source = fields.data;
    const CString destination = EvaluateTextField(page, fields.target, args.context);
    // The container opens both files by their whole names.
    // differs: crypt-file-names-whole
    auto run = [&](const CString& to) {
        FileCipher cipher;
        return direction.encrypt ? cipher.EncryptFile(source, to, key, signature, asText, true)
                                 : cipher.DecryptFile(source, to, key, signature, asText, true);
    };
    const CString firstLine = direction.fileLine;
    // Another name of the same file would have the container read and write one file at
    // once: it takes the in-place route as well, and a second name of the file of its own
    // (a hard link) names the new file afterwards too.
    const bool otherName = source != destination && platform::IsOtherNameOfFile(destination, source);
    if (source != destination && !platform::IsSameFile(source, destination)) {
        // The container goes beside the destination, which it replaces only when whole; a
        // destination nothing can be made beside is not written at all, as a file that
        // cannot be created (never in place, where a failure would leave it cut).
        // differs: whole-files
        platform::WholeFile file;
        int result = file.Reserve(destination) ? run(file.StagedPath()) : FileCipher::kOutputNotOpened;
        if (result == FileCipher::kSuccess && !file.Commit())
            result = FileCipher::kOutputNotOpened;
        if (result == FileCipher::kSuccess)
            Succeed(args);
        else
            ReportContainer(args, result, firstLine, direction.file);
        return;
    }
    CString folder = page.GetEnvironmentValue(EnvironmentValue::WorkingFolder);
    const CString stamp = GetTimeStampText(page.GetTimeStampCounter());
    const CString first = folder + u"\\Temp_" + stamp;
    const CString second = folder + u"\\Temp2_" + stamp;
    // The first temporary file is our part until it takes the source's place: a failure,
    // or the run's end unwinding the command, removes it, and a start after a run ended
    // in the middle of it removes it too. The source is untouched meanwhile.
    // differs: whole-files
    platform::NamedPart staged;
    const int result = staged.Reserve(first) ? run(first) : FileCipher::kOutputNotOpened;
    if (result != FileCipher::kSuccess) {
        ReportContainer(args, result, firstLine, direction.file);
        return;
    }
    // From here the messages name it where it stays.
    staged.Keep();
    const CString unableToMove = firstLine + u"\r\nUnable to move ";
    if (!platform::MoveFile(source, second)) {
        Fail(args, -514, unableToMove + Quoted(source) + u" to " + Quoted(second) + u"!\r\n" + GetLastErrorText(),
             direction.inPlace.moveSource);
        return;
    }
    if (!platform::MoveFile(first, source)) {
        const CString systemText = GetLastErrorText();
        if (platform::MoveFile(second, source))
            Fail(args, -514, unableToMove + Quoted(first) + u" to " + Quoted(source) + u"!\r\n" + systemText,
                 direction.inPlace.restored);
        else
            Fail(args, -514,
                 unableToMove + Quoted(first) + u" to " + Quoted(source) + u"!\r\nThe original file was renamed to " +
                     Quoted(second) + u".\r\n" + systemText,
                 direction.inPlace.restoreFailed);
        return;
    }
    if (otherName && !platform::ReplaceWithLink(source, destination)) {
        // The destination keeps the old file: so does the source, as before the command.
        if (platform::MoveFile(second, source, true))
            ReportContainer(args, FileCipher::kOutputNotOpened, firstLine, direction.file);
        else
            Fail(args, -514,
                 unableToMove + Quoted(first) + u" to " + Quoted(destination) + u"!\r\nThe original file was renamed to " +
                     Quoted(second) + u".\r\n" + GetLastErrorText(),
                 direction.inPlace.restoreFailed);
        return;
    }
    if (!platform::DeleteFile(second)) {
        Fail(args, -513,
             firstLine + u"\r\nError deleting temporary source file " + Quoted(second) + u"!\r\n" + GetLastErrorText(),
             direction.inPlace.deleteSource);
        return;
    }
    Succeed(args);
}

void RunTextMode(CMyFormDlg& page, const CommandArgs& args, const Direction& direction, const CryptFields& fields,
                 const std::string& key, const FileCipher::Signature& signature, bool asText)
{
    const CString firstLine = direction.bufferLine;
    FileCipher cipher;
    if (direction.encrypt) {
        const std::vector<unsigned char> bytes = TextBytes(fields.data, fields.unicode);
        std::vector<unsigned char> container;
        const int result = cipher.EncryptBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), key, signature,
                                                container, asText, true);
        if (result != FileCipher::kSuccess) {
            ReportContainer(args, result, firstLine, direction.text);
            return;
        }
        Store(page, args, fields.target, CharactersOfBytes(container.data(), container.size()));
        Succeed(args);
        return;
    }
    if (fields.data.IsEmpty()) {
        Store(page, args, fields.target, CString());
        Succeed(args);
        return;
    }
    const std::vector<unsigned char> bytes = TextBytes(fields.data, false);
    std::vector<unsigned char> plain;
    int64_t length = 0;
    const int result = cipher.Decrypt(key, signature, nullptr, bytes.data(), static_cast<int64_t>(bytes.size()),
                                      plain, length, asText, true);
    if (result != FileCipher::kSuccess) {
        ReportContainer(args, result, firstLine, direction.text);
        return;
    }
    CString text;
    if (fields.unicode && length >= 2 && plain[0] == 0xFF && plain[1] == 0xFE) {
        std::u16string units(static_cast<size_t>(length / 2 - 1), u'\0');
        for (size_t index = 0; index < units.size(); ++index)
            units[index] = static_cast<char16_t>(plain[2 + 2 * index] | (plain[3 + 2 * index] << 8));
        text = CString(std::move(units));
    } else {
        text = CharactersOfBytes(plain.data(), static_cast<size_t>(length));
    }
    Store(page, args, fields.target, text);
    Succeed(args);
}

void RunCrypt(CMyFormDlg& page, const CommandArgs& args, const Direction& direction)
{
    const CryptFields fields = ReadFields(page, args);
    if (direction.encrypt) {
        if (const int operation = FiscalOperation(fields.password)) {
            RunFiscalOperation(page, args, operation, fields);
            return;
        }
    }
    const bool asText = NumberOf(page, fields.asText, args) == 1;
    const bool fileMode = fields.mode == 1;
    const std::optional<FileCipher::Signature> signature = ContainerSignature();
    if (!signature) {
        const Locations& at = fileMode ? direction.file : direction.text;
        // differs: fixed-keys-configured
        Fail(args, -1,
             CString(fileMode ? direction.fileLine : direction.bufferLine) + u"\r\nThe setting " +
                 kContainerSignatureSetting + u" (section Keys) is not configured!",
             at.notConfigured);
        return;
    }
    // The cipher key: the password's UTF-8 bytes, of which the container takes 32.
    const std::string key = fields.password.ToUtf8();
    if (fileMode)
        RunFileMode(page, args, direction, fields, key, *signature, asText);
    else
        RunTextMode(page, args, direction, fields, key, *signature, asText);
}

}  // namespace

int32_t CmdEncrypt(CMyFormDlg* page, CommandArgs args)
{
    RunCrypt(*page, args, kEncrypting);
    return 0;
}

int32_t CmdDecrypt(CMyFormDlg* page, CommandArgs args)
{
    RunCrypt(*page, args, kDecrypting);
    return 0;
}
