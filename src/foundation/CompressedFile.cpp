// LZMA "alone" files through liblzma (level-1 settings with a 64 KiB dictionary and the
// size stated in the header, so no end marker) and the ZIP fallback through libzip.
// Data flow through buffers of 64 KiB; whole files are never held in memory.
#include "foundation/CompressedFile.h"

#include "foundation/CryptoSupport.h"
#include "foundation/SystemHelpers.h"
#include "platform/DeviceSettings.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/HostFiles.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "platform/NumberSetting.h"

#include <lzma.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

using crypto_support::FilePointer;
using crypto_support::OpenFile;

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr uint32_t kDictionarySize = 64 * 1024;
// The most memory the decoder may take. The dictionary size comes from the file's
// header; without a bound a damaged header asks for gigabytes. Our own files use 64 KB,
// the largest presets of other packers 64 MB.
constexpr uint64_t kDecoderMemoryLimit = 256ull * 1024 * 1024;

// What the coder reports: success, one of its known failures, or another code.
enum class CoderResult {
    Ok, CannotOpenInput, CannotOpenOutput, DataError, OutOfMemory, ReadError, WriteError, TooLarge, Other
};

struct CoderOutcome {
    CoderResult result = CoderResult::Ok;
    int code = 0;  // the library's code for CoderResult::Other
};

CoderOutcome Fail(CoderResult result, int code = 0)
{
    return CoderOutcome{result, code};
}

CoderOutcome FromLzma(lzma_ret code)
{
    switch (code) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return Fail(CoderResult::OutOfMemory);
    case LZMA_DATA_ERROR:
    case LZMA_BUF_ERROR:
        return Fail(CoderResult::DataError);
    default:
        return Fail(CoderResult::Other, static_cast<int>(code));
    }
}

// The coder's detail text: "\nError: " message "\n", or the code in hexadecimal.
CString DetailText(const CoderOutcome& outcome)
{
    const char* message = nullptr;
    switch (outcome.result) {
    case CoderResult::CannotOpenInput: message = "Can not open input file"; break;
    case CoderResult::CannotOpenOutput: message = "Can not open output file"; break;
    case CoderResult::DataError: message = "Data error"; break;
    case CoderResult::OutOfMemory: message = "Can not allocate memory"; break;
    case CoderResult::ReadError: message = "Can not read input file"; break;
    case CoderResult::WriteError: message = "Can not write output file"; break;
    case CoderResult::TooLarge: message = "Output larger than allowed"; break;
    case CoderResult::Ok:
    case CoderResult::Other: break;
    }
    if (message == nullptr)
        return CString::Formatted(u"\nError code: %x\n", outcome.code);
    return CString(u"\nError: ") + message + u"\n";
}

struct LzmaStream {
    lzma_stream stream = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&stream); }
};

bool WriteAll(std::FILE* file, const uint8_t* bytes, size_t count)
{
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

constexpr uint64_t kNoOutputLimit = UINT64_MAX;

// Runs a coder over the rest of the input file into the output file. expectedInput is
// the number of input bytes the header promised (-1 when any number will do); the coder
// stops with TooLarge once the output would pass outputLimit bytes.
CoderOutcome RunCoder(lzma_stream& stream, std::FILE* input, std::FILE* output, int64_t expectedInput,
                      uint64_t outputLimit = kNoOutputLimit)
{
    std::vector<uint8_t> in(kBufferSize);
    std::vector<uint8_t> out(kBufferSize);
    int64_t consumed = 0;
    uint64_t written = 0;
    lzma_action action = LZMA_RUN;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    for (;;) {
        if (stream.avail_in == 0 && action == LZMA_RUN) {
            // Between two pieces of input, and of output below, the coder looks at the run's
            // end: it unwinds the command where the executor allows it, elsewhere the coder
            // stops as on a read error (the target, written beside, is dropped either way).
            if (consumed > 0 && platform::RunEndStopsWork())
                return Fail(CoderResult::ReadError);
            const size_t got = std::fread(in.data(), 1, in.size(), input);
            if (std::ferror(input))
                return Fail(CoderResult::ReadError);
            consumed += static_cast<int64_t>(got);
            stream.next_in = in.data();
            stream.avail_in = got;
            if (got == 0 || std::feof(input))
                action = LZMA_FINISH;
        }
        const lzma_ret code = lzma_code(&stream, action);
        if (stream.avail_out == 0 || code == LZMA_STREAM_END) {
            const size_t produced = out.size() - stream.avail_out;
            if (produced > outputLimit - written)
                return Fail(CoderResult::TooLarge);
            if (!WriteAll(output, out.data(), produced))
                return Fail(CoderResult::WriteError);
            written += produced;
            stream.next_out = out.data();
            stream.avail_out = out.size();
            if (code != LZMA_STREAM_END && platform::RunEndStopsWork())
                return Fail(CoderResult::ReadError);
        }
        if (code == LZMA_STREAM_END)
            break;
        if (code != LZMA_OK)
            return FromLzma(code);
    }
    // The size in the header must match what was read (the file changed meanwhile).
    if (expectedInput >= 0 && consumed != expectedInput)
        return Fail(CoderResult::ReadError);
    return std::fflush(output) == 0 ? CoderOutcome{} : Fail(CoderResult::WriteError);
}

CoderOutcome LzmaCompress(const CString& sourcePath, const CString& targetPath)
{
    FilePointer input = OpenFile(sourcePath, "rb");
    if (!input)
        return Fail(CoderResult::CannotOpenInput);
    FilePointer output = OpenFile(targetPath, "wb");
    if (!output)
        return Fail(CoderResult::CannotOpenOutput);
    const int64_t length = crypto_support::FileLength(input.get());
    if (length < 0)
        return Fail(CoderResult::ReadError);

    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 1))
        return Fail(CoderResult::Other, LZMA_OPTIONS_ERROR);
    options.dict_size = kDictionarySize;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.mode = LZMA_MODE_FAST;
    options.nice_len = 32;
    options.mf = LZMA_MF_HC4;
    options.depth = 16;
    options.ext_flags = 0;  // no end marker: the header states the size
    options.ext_size_low = 0;
    options.ext_size_high = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream coder;
    if (const lzma_ret code = lzma_raw_encoder(&coder.stream, filters); code != LZMA_OK)
        return FromLzma(code);

    uint8_t header[13];
    header[0] = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<uint8_t>(kDictionarySize >> (8 * i));
    for (int i = 0; i < 8; ++i)
        header[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i));
    if (!WriteAll(output.get(), header, sizeof header))
        return Fail(CoderResult::WriteError);
    return RunCoder(coder.stream, input.get(), output.get(), length);
}

CoderOutcome LzmaUncompress(const CString& sourcePath, const CString& targetPath, uint64_t outputLimit)
{
    FilePointer input = OpenFile(sourcePath, "rb");
    if (!input)
        return Fail(CoderResult::CannotOpenInput);
    // A size stated in the header beyond the bound fails before anything is decoded.
    uint8_t header[13];
    if (std::fread(header, 1, sizeof header, input.get()) == sizeof header) {
        uint64_t stated = 0;
        for (int i = 7; i >= 0; --i)
            stated = (stated << 8) | header[5 + i];
        if (stated != UINT64_MAX && stated > outputLimit)
            return Fail(CoderResult::TooLarge);
    }
    std::rewind(input.get());
    FilePointer output = OpenFile(targetPath, "wb");
    if (!output)
        return Fail(CoderResult::CannotOpenOutput);
    // The decoder reads the 13-byte header itself: a size of all 0xFF bytes means the
    // stream ends with an end marker, any other size is decoded exactly.
    LzmaStream coder;
    if (const lzma_ret code = lzma_alone_decoder(&coder.stream, kDecoderMemoryLimit); code != LZMA_OK)
        return FromLzma(code);
    return RunCoder(coder.stream, input.get(), output.get(), -1, outputLimit);
}

// ---- ZIP ----

CString ZipErrorText(int code, int systemError = 0)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, systemError);
    CString text(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The entry name: the source path as a relative name with "/" separators.
std::string EntryName(const CString& sourcePath)
{
    std::string name = sourcePath.ToUtf8();
    for (char& c : name)
        if (c == '\\')
            c = '/';
    while (!name.empty() && name.front() == '/')
        name.erase(name.begin());
    return name;
}

CString ZipCompress(const CString& sourcePath, const CString& targetPath)
{
    int code = 0;
    // libzip puts the archive in place itself: a file the program keeps is refused first.
    const std::filesystem::path target = platform::ResolvePath(targetPath);
    if (const platform::TargetRefusal refusal = platform::RefuseProtectedTarget(target);
        refusal != platform::TargetRefusal::None)
        return CString(u"Error opening file for compression!\r\n") + platform::RefusalText(refusal);
    // The library reads the source by its name: only a file (a pipe would hold it for ever).
    // differs: readers-open-files
    if (platform::IsSpecialFile(platform::ResolvePath(sourcePath)))
        return CString(u"Error compressing file!\r\nThe source is no file.");
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        return CString(u"Error opening file for compression!\r\n") + ZipErrorText(code, errno);
    zip_source_t* source = zip_source_file(archive, platform::ResolvePath(sourcePath).c_str(), 0, -1);
    if (source == nullptr || zip_file_add(archive, EntryName(sourcePath).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        const CString text = CString(u"Error compressing file!\r\n") + zip_strerror(archive);
        if (source != nullptr)
            zip_source_free(source);
        zip_discard(archive);
        return text;
    }
    if (zip_close(archive) != 0) {
        const CString text = CString(u"Error compressing file!\r\n") + zip_strerror(archive);
        zip_discard(archive);
        return text;
    }
    return CString();
}

CString ZipUncompress(const CString& sourcePath, const CString& targetPath, uint64_t outputLimit, bool& tooLarge)
{
    // The target is the caller's path; the entry's own name is never used as a path.
    int code = 0;
    zip_t* archive = zip_open(platform::ResolvePath(sourcePath).c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr)
        return CString(u"Error opening file for uncompression!\r\n") + ZipErrorText(code, errno);
    const CString failure(u"Error uncompressing file!\r\n");
    CString result;
    bool ended = false;
    if (zip_file_t* entry = zip_fopen_index(archive, 0, 0)) {
        if (FilePointer output = OpenFile(targetPath, "wb")) {
            std::vector<char> buffer(kBufferSize);
            uint64_t written = 0;
            for (;;) {
                // The run's end is looked at between pieces; the entry and the archive are
                // closed before the command is unwound.
                if (written > 0 && platform::RunEndRequested()) {
                    ended = true;
                    result = failure + ZipErrorText(ZIP_ER_READ, 0);
                    break;
                }
                const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
                if (got < 0) {
                    result = failure + zip_file_strerror(entry);
                    break;
                }
                if (got == 0) {
                    if (std::fflush(output.get()) != 0)
                        result = failure + ZipErrorText(ZIP_ER_WRITE, errno);
                    break;
                }
                if (static_cast<uint64_t>(got) > outputLimit - written) {
                    tooLarge = true;
                    result = failure + u"Output larger than allowed";
                    break;
                }
                if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), output.get()) != static_cast<size_t>(got)) {
                    result = failure + ZipErrorText(ZIP_ER_WRITE, errno);
                    break;
                }
                written += static_cast<uint64_t>(got);
            }
        } else {
            result = failure + ZipErrorText(ZIP_ER_OPEN, errno);
        }
        zip_fclose(entry);
    } else {
        result = failure + zip_strerror(archive);
    }
    zip_discard(archive);
    if (ended)
        platform::ThrowIfRunEnding();
    return result;
}

// Removes an existing target first; the message when it cannot be removed.
CString RemoveExistingTarget(const CString& targetPath)
{
    if (platform::GetFileAttributes(targetPath) != platform::kInvalidFileAttributes &&
        !platform::DeleteFile(targetPath))
        return CString(u"Error deleting existing target file!\r\n") + GetLastErrorText();
    return CString();
}

// The method writes the file beside the target, which takes the target's place only when
// whole: a failure leaves an existing target as it was. A target that could not be removed
// (read-only, a folder) is refused first, as removing it would be.
// differs: compressed-target-kept-on-failure
template <typename Method>
CString RunMethod(const CString& targetPath, Method&& method)
{
    const uint32_t attributes = platform::GetFileAttributes(targetPath);
    if (attributes != platform::kInvalidFileAttributes &&
        (attributes & (platform::kFileAttributeReadOnly | platform::kFileAttributeDirectory)) != 0)
        return RemoveExistingTarget(targetPath);
    platform::WholeFile file;
    if (!file.Reserve(targetPath)) {
        // Nothing can be made there (no such folder): the method says why in its words.
        CString result = method(targetPath);
        if (!result.IsEmpty() && attributes == platform::kInvalidFileAttributes)
            platform::DeleteFile(targetPath);
        return result;
    }
    CString result = method(file.StagedPath());
    if (!result.IsEmpty()) {
        file.Abandon();
        return result;
    }
    if (!file.Commit())
        return CString(u"Error deleting existing target file!\r\n") + GetLastErrorText();
    return result;
}

}  // namespace

CString CompressFile(int method, const CString& sourcePath, const CString& targetPath)
{
    return RunMethod(targetPath, [&](const CString& written) {
        if (method != kCompressionLzma)
            return ZipCompress(sourcePath, written);
        const CoderOutcome outcome = LzmaCompress(sourcePath, written);
        return outcome.result == CoderResult::Ok ? CString()
                                                 : CString(u"Error compressing file!\r\n") + DetailText(outcome);
    });
}

CString UncompressFile(int method, const CString& sourcePath, const CString& targetPath)
{
    bool tooLarge = false;
    return UncompressFileWithin(method, sourcePath, targetPath, kNoOutputLimit, tooLarge);
}

uint64_t ConfiguredMaxUncompressed()
{
    return static_cast<uint64_t>(platform::NumberSetting(CString("SyncLink"), CString("MaxUncompressedSize"),
                                                         static_cast<int64_t>(kDefaultMaxUncompressed), 1, INT64_MAX));
}

CString UncompressFileWithin(int method, const CString& sourcePath, const CString& targetPath, uint64_t maxSize,
                             bool& tooLarge)
{
    tooLarge = false;
    return RunMethod(targetPath, [&](const CString& written) {
        if (method != kCompressionLzma)
            return ZipUncompress(sourcePath, written, maxSize, tooLarge);
        const CoderOutcome outcome = LzmaUncompress(sourcePath, written, maxSize);
        tooLarge = outcome.result == CoderResult::TooLarge;
        return outcome.result == CoderResult::Ok ? CString()
                                                 : CString(u"Error uncompressing file!\r\n") + DetailText(outcome);
    });
}
