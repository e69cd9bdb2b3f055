// A received message of 2,000 and of 20,000 small attachments, each saved into the
// attachment folder under its own name: the time per attachment stays flat as the count
// grows tenfold, since the folder's names are read once for the message (every new name
// used to read the whole folder again: 93 s for 20,000).
#include "internet/MailParser.h"
#include "support/DeviceFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

std::string MessageOfAttachments(int attachments)
{
    std::string message = "From: a@example.test\r\nSubject: many\r\n"
                          "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                          "\r\n--B\r\nContent-Type: text/plain\r\n\r\nsee the files";
    for (int index = 0; index < attachments; ++index)
        message += "\r\n--B\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"f" +
                   std::to_string(index) + ".bin\"\r\n\r\naGk=";
    return message + "\r\n--B--\r\n";
}

void BM_SaveAttachments(benchmark::State& state)
{
    const int attachments = static_cast<int>(state.range(0));
    const std::string message = MessageOfAttachments(attachments);
    std::optional<DeviceFolder> device;
    for (auto _ : state) {
        state.PauseTiming();
        device.reset();
        device.emplace();
        std::filesystem::create_directories(device->Path() / "Mail");
        state.ResumeTiming();
        internet::mail_parser::MailContent content;
        internet::mail_parser::AnalyseMessage(message, true, device->Device("Mail"), content);
        state.PauseTiming();
        const auto saved = std::distance(std::filesystem::directory_iterator(device->Path() / "Mail"),
                                         std::filesystem::directory_iterator());
        state.ResumeTiming();
        if (saved != attachments) {
            state.SkipWithError("not every attachment was saved");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * attachments);
}
BENCHMARK(BM_SaveAttachments)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
