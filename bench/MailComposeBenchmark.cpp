// Cost of composing a mail message with a 20 MB attachment (read, base64 in lines of 76,
// the MIME text) and, for comparison, of the openssl tool encoding the same file.
#include "internet/MailMessage.h"
#include "platform/DevicePath.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// One 20 MB file of random bytes below the device's "\Temp", made once.
struct AttachmentFile {
    std::filesystem::path folder;
    std::filesystem::path host;
    CString device;

    AttachmentFile()
    {
        const std::string name = "qclient-mail-bench-" + std::to_string(::getpid());
        folder = platform::GetDeviceRoot() / "Temp" / name;
        std::filesystem::create_directories(folder);
        host = folder / "photo.bin";
        device = CString("\\Temp\\" + name + "\\photo.bin");
        std::mt19937 random(7);
        std::string bytes(20 * 1024 * 1024, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~AttachmentFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

AttachmentFile& File()
{
    static AttachmentFile file;
    return file;
}

void BM_ComposeMessageWith20MbAttachment(benchmark::State& state)
{
    AttachmentFile& file = File();
    for (auto _ : state) {
        internet::MailMessage message;
        message.senderAddress = u"device@example.test";
        message.toList.push_back(internet::MailRecipient(u"to@example.test", u""));
        message.AddBodyPart(internet::MailBodyPart(u"See the attachment.", nullptr, u"UTF-8", internet::EncodingAuto));
        message.AddAttachment(internet::MailAttachment(file.device, u"", false, u"", u"", internet::EncodingBase64));
        std::string text;
        CString error;
        if (!message.Compose(text, error))
            state.SkipWithError(error.ToUtf8().c_str());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file.host)));
}
BENCHMARK(BM_ComposeMessageWith20MbAttachment)->Unit(benchmark::kMillisecond);

// The openssl tool writing the same file as base64 lines.
void BM_OpensslBase64Of20MbFile(benchmark::State& state)
{
    AttachmentFile& file = File();
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        state.SkipWithError("openssl not installed");
        return;
    }
    const std::string command = "openssl base64 -in '" + file.host.string() + "' -out '" + (file.folder / "b64").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("openssl failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file.host)));
}
BENCHMARK(BM_OpensslBase64Of20MbFile)->Unit(benchmark::kMillisecond)->UseRealTime();  // the work is in a child process

}  // namespace
