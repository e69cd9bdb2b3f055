// Writes the seed corpus of the binary targets with the program's own writers: Base64 and
// hexadecimal texts, cipher containers in their four forms, LZMA and ZIP files, settings
// files, text files with each byte-order mark, images in every format, resource-only
// modules and BlueZ's object trees. Usage: qclient_fuzz_seeds CORPUS-FOLDER. The text
// targets' seeds come from the unit tests (make_seeds.py).
#include "FuzzSupport.h"

#include "foundation/Base64.h"
#include "foundation/CipherContainer.h"
#include "foundation/CipherSettings.h"
#include "foundation/CompressedFile.h"
#include "foundation/HexText.h"
#include "foundation/IniFile.h"
#include "platform/Resources.h"
#include "platform/imaging/Image.h"
#include "support/BluezPeer.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// Each group function makes inputs in memory or through scratch files in the device root, lays
// their parts out with Join as its fuzz target consumes them, and hands them to Write, which
// stores them in a folder named after the target. FuzzedDataProvider takes texts from the front
// and integers from the end, so the order of the parts is a format shared with the target, and
// both must change together. main sets g_corpus before the first group runs, because Write builds
// its paths from it.
std::filesystem::path g_corpus;

using Bytes = std::vector<uint8_t>;

// A text taken by ConsumeRandomLengthString: backslashes doubled, ended by "\\\n".
Bytes Text(const std::string& text)
{
    Bytes out;
    for (char c : text) {
        out.push_back(static_cast<uint8_t>(c));
        if (c == '\\')
            out.push_back('\\');
    }
    // Written even for an empty text, which becomes just these two bytes; without them the field
    // that follows would be read as part of the text.
    out.push_back('\\');
    out.push_back('\n');
    return out;
}

// A part given as a braced number, such as {0}, is one byte of that value, not a vector of that
// size.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file that can't be opened gives an empty vector, not an error.
Bytes ReadHost(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same target and index replace the earlier file, so a second run refreshes its seeds; numbers
// must be unique within a target, across groups too.
void Write(const std::string& target, int index, const Bytes& bytes)
{
    const std::filesystem::path folder = g_corpus / target;
    std::filesystem::create_directories(folder);
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03d", index);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
}

// Holds a two-byte and a three-byte UTF-8 sequence and CR LF line ends, so readers meet more than
// plain ASCII.
const std::string kSample = "Quorvel sample: 1;2;3 \xC3\xA9\xE2\x82\xAC\r\nsecond line\r\n";

void Base64AndHex()
{
    int index = 0;
    // Lengths 1, 2 and 3 cover the three Base64 endings: two padding signs, one, and none.
    for (const std::string& plain : {std::string("a"), std::string("ab"), std::string("abc"), kSample}) {
        Base64 encoder;
        encoder.Encode(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
        Write("base64_hex", index++, Join({Of(encoder.GetEncodedText()), {0}}));
        Write("base64_hex", index++, Join({Of(BytesToHex(plain.data(), static_cast<int>(plain.size())).ToUtf8()), {1}}));
    }
    Write("base64_hex", index++, Join({Of("0101 1100 FFFF 0x1F"), {0}}));
}

void Ciphers()
{
    const FileCipher::Signature signature = BufferCipherSignature();
    int index = 0;
    for (const std::string& plain : {std::string("x"), kSample, std::string(6000, 'q')}) {
        // Bit 0 of form picks the text form and bit 1 the full header, so form 2 is binary with a
        // full header and its seed ends in the bytes 1, 0.
        for (int form = 0; form < 4; ++form) {
            const bool textForm = (form & 1) != 0;
            const bool fullHeader = (form & 2) != 0;
            FileCipher cipher;
            Bytes container;
            // The text passed here is also the seed's first field, so the target gets the one its
            // container was made with. A failed form is skipped without using up an index.
            if (cipher.EncryptBuffer(reinterpret_cast<const unsigned char*>(plain.data()),
                                     static_cast<int64_t>(plain.size()), "fuzz", signature, container, textForm,
                                     fullHeader) != FileCipher::kSuccess)
                continue;
            // Flags are taken from the end: the text form first, then the header.
            Write("cipher", index++, Join({Text("fuzz"), container, {static_cast<uint8_t>(fullHeader), static_cast<uint8_t>(textForm)}}));
        }
    }
}

void Compressed()
{
    const fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    root.Write("plain.txt", reinterpret_cast<const uint8_t*>(kSample.data()), kSample.size());
    int index = 0;
    // Both methods write the same packed.bin, so each result has to be read back before the next
    // round replaces it.
    for (int method : {kCompressionLzma, 1}) {
        if (!CompressFile(method, u"\\plain.txt", u"\\packed.bin").IsEmpty())
            continue;
        Write("compressed", index++, Join({{static_cast<uint8_t>(method == kCompressionLzma ? 1 : 0)}, ReadHost(root.Path() / "packed.bin")}));
    }
}

void Settings()
{
    const fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    // Keys left by an earlier run would otherwise end up in the seeds; removing a file that
    // doesn't exist is no error.
    std::filesystem::remove(root.Path() / "seed.ini");
    IniFile ini;
    ini.SetFileName(u"\\seed.ini");
    ini.WriteString(u"Main", u"StartProject", u"Example");
    ini.WriteString(u"Main", u"Language", u"2");
    ini.WriteString(u"Other", u"Key", u"value = with equals");
    // Read while ini is still alive, so this relies on each WriteString having reached the disk by
    // the time it returns.
    const Bytes file = ReadHost(root.Path() / "seed.ini");
    // The first seed names a key the file already holds (Language, stored as 2), the second a
    // section it lacks.
    Write("ini", 0, Join({Text("Main"), Text("Language"), Text("3"), file}));
    Write("ini", 1, Join({Text("New"), Text("k"), Text("v"), file}));
    // The same file in UTF-16 with its byte-order mark.
    Bytes wide{0xFF, 0xFE};
    // Adding a zero high byte turns a byte into a UTF-16 unit only for ASCII, so the names and
    // values written above must stay ASCII.
    for (uint8_t byte : file) {
        wide.push_back(byte);
        wide.push_back(0);
    }
    Write("ini", 2, Join({Text("Other"), Text("Key"), Text("x"), wide}));
}

void TextFiles()
{
    const Bytes plain = Of(kSample);
    Bytes utf8{0xEF, 0xBB, 0xBF};
    utf8.insert(utf8.end(), plain.begin(), plain.end());
    const std::u16string units(CString::FromUtf8(kSample).View());
    Bytes utf16{0xFF, 0xFE};
    for (char16_t unit : units) {
        // Low byte first, to match the FF FE mark: the euro sign, U+20AC, becomes AC 20.
        utf16.push_back(static_cast<uint8_t>(unit));
        utf16.push_back(static_cast<uint8_t>(unit >> 8));
    }
    int index = 0;
    // The target maps the last byte to 1 + byte % 64 and the one before it to byte % 4. So {0, 3}
    // reads text in blocks of 4, {1, 7} reads with the key in blocks of 8, and {2, 0} reads bytes
    // in blocks of 1.
    for (const Bytes& file : {plain, utf8, utf16}) {
        // The block size is taken last, the mode before it.
        Write("text_file", index++, Join({Text("KEY"), file, {0, 3}}));
        Write("text_file", index++, Join({Text("KEY"), file, {1, 7}}));
        Write("text_file", index++, Join({Text(""), file, {2, 0}}));
    }
}

void Images()
{
    using namespace platform::imaging;
    int index = 0;
    struct Kind {
        uint32_t format;
        uint8_t selector;
        uint32_t bits;
    };
    for (const Kind kind : {Kind{kFormatBmp, 1, 24}, Kind{kFormatBmp, 1, 8}, Kind{kFormatBmp, 1, 1},
                            Kind{kFormatGif, 2, 8}, Kind{kFormatJpeg, 3, 24}, Kind{kFormatPng, 4, 24},
                            Kind{kFormatPng, 4, 8}, Kind{kFormatPcx, 5, 8}, Kind{kFormatPcx, 5, 24},
                            Kind{kFormatBmp, 0, 4}}) {
        // Five pixels leave BMP rows uneven: at 24 bits a row has 15 bytes and is padded to 16.
        // The colours below stay within a byte, at most 4 * 50 = 200 and 2 * 80 = 160.
        Image image(5, 3, kind.bits);
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 5; ++x)
                image.SetPixelColor(x, y, Color{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 200, 0});
        Bytes out;
        if (image.Encode(out, kind.format))
            Write("images", index++, Join({{kind.selector}, out}));
    }
    // Damaged JPEG files, for the decoder and the check of a whole file: one cut in its
    // scan, and its header claiming 65535 x 65535 pixels over no scan data at all.
    Image picture(5, 3, 24);
    Bytes jpeg;
    if (!picture.Encode(jpeg, kFormatJpeg))
        return;
    // Starts behind the two-byte start marker and steps from segment to segment up to the start of
    // scan (DA). A segment's big-endian length counts its own two bytes but not the marker, so a
    // length of 16 moves 18 bytes on.
    size_t scan = 2;
    while (scan + 4 <= jpeg.size() && jpeg[scan + 1] != 0xDA)
        scan += 2 + static_cast<size_t>(jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    // The minimum keeps the range inside the file if a segment's length carried the walk past its
    // end.
    Bytes claiming(jpeg.begin(), jpeg.begin() + static_cast<long>(std::min(scan, jpeg.size())));
    // In a baseline frame header (C0), height and width are the four bytes at offsets 5 to 8,
    // after marker, length and precision. Filling them leaves the length intact, so the walk can
    // go on.
    for (size_t at = 2; at + 9 < claiming.size(); at += 2 + static_cast<size_t>(claiming[at + 2] << 8 | claiming[at + 3]))
        if (claiming[at + 1] == 0xC0)
            std::fill(claiming.begin() + static_cast<long>(at) + 5, claiming.begin() + static_cast<long>(at) + 9, 0xFF);
    // Closes the headers with an end-of-image marker, so the file ends properly although it has no
    // scan.
    claiming.insert(claiming.end(), {0xFF, 0xD9});
    const Bytes cut(jpeg.begin(), jpeg.end() - 6);
    int scans = 4;  // after the hand-made seeds of the scan count
    for (const Bytes& damaged : {cut, claiming}) {
        Write("images", index++, Join({{3}, damaged}));
        // This target gets the bare JPEG, without the selector byte that leads each images seed.
        Write("jpeg_scans", scans++, damaged);
    }
}

void Resources()
{
    using namespace platform;
    std::vector<uint32_t> pixels(16 * 16, 0xFF2040A0);
    pixels[0] = 0;
    ResourceWriter writer;
    writer.AddIconGroup(1000, 1, {MakeIconImage(16, 16, pixels), MakeIconImage(32, 32, std::vector<uint32_t>(32 * 32, 0xFFFF0000))});
    // String resources are stored in blocks of sixteen: id 1 lies in the first block, 17 is the
    // second entry of the second block, and 16, in the next module, is that block's first entry.
    writer.AddString(1, u"First");
    writer.AddString(17, u"Seventeenth");
    writer.AddRcData(1, Of("raw data"));
    writer.AddImage(1, Of("\x89PNG image bytes"), u"logo.png");
    writer.Add(ResourceId(u"TYPE"), ResourceId(u"NAME"), Of("named"));
    platform::imaging::Image image(4, 4, 24);
    Bytes bmp;
    if (image.Encode(bmp, platform::imaging::kFormatBmp))
        writer.AddBitmapFile(1002, bmp);
    Write("resources", 0, writer.Build());
    ResourceWriter strings;
    strings.AddString(16, u"Sixteen");
    Write("resources", 1, strings.Build());
    // Only the data of a single icon image, with no module around it.
    Write("resources", 2, MakeIconImage(8, 8, std::vector<uint32_t>(64, 0x80FFFFFF)).data);
}

}  // namespace

// The object manager's answers: an adapter with devices of every kind, two adapters,
// none at all.
void BluezTrees()
{
    using namespace testing_support;
    BluezObjectEntry odd = BluezDeviceObject("/org/bluez/hci0", "00:80:37:00:00:02", "", false, false);
    // Gives Name as an unsigned integer (D-Bus type u) where a string is expected, so the reader
    // meets a property of the wrong type. The index requires BluezDeviceObject to return at least
    // two interfaces.
    odd.interfaces[1].properties.push_back({"Name", {'u', "", 12}});
    const std::vector<std::vector<BluezObjectEntry>> trees = {
        {{"/org/bluez", {{"org.bluez.AgentManager1", {}}}}, BluezAdapterObject("/org/bluez/hci0", true),
         BluezDeviceObject("/org/bluez/hci0", "00:11:22:AA:BB:CC", "Scanner One", true, true),
         BluezDeviceObject("/org/bluez/hci0", "00:80:37:12:34:AB", "", false, true), odd},
        {BluezAdapterObject("/org/bluez/hci1", false), BluezAdapterObject("/org/bluez/hci0", true),
         BluezDeviceObject("/org/bluez/hci1", "aa:bb:cc:dd:ee:ff", "Printer \xC3\xA9", true, false)},
        {},
    };
    int index = 0;
    for (const auto& tree : trees)
        Write("bluez_object_tree", index++, MarshalBluezTree(tree));
}

int main(int argc, char** argv)
{
    // Checked before anything is written; a wrong call ends with code 2.
    if (argc != 2) {
        std::cerr << "usage: qclient_fuzz_seeds CORPUS-FOLDER\n";
        return 2;
    }
    g_corpus = argv[1];
    Base64AndHex();
    Ciphers();
    Compressed();
    Settings();
    TextFiles();
    Images();
    Resources();
    BluezTrees();
    return 0;
}
