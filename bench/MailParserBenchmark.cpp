// Cost of analysing a received message as a function of its size: a multipart message of
// 1,500, 15,000 and 150,000 parts (text parts and attachments in turn, the names listed,
// nothing written), a quoted-printable body of 10,000 to 1,000,000 escapes and an encoded
// subject of 3 and 30 MB. The time per part, per escape and per byte stays flat as the
// count grows tenfold.
#include "internet/MailParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A multipart/mixed message of `parts` parts: every other one an attachment.
std::string MultipartMessage(int parts)
{
    std::string message = "From: a@example.test\r\nSubject: many\r\n"
                          "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
    for (int index = 0; index < parts; ++index) {
        if (index % 2 == 0)
            message += "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext " + std::to_string(index);
        else
            message += "\r\n--B\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"f" +
                       std::to_string(index) + ".bin\"\r\n\r\naGk=";
    }
    return message + "\r\n--B--\r\n";
}

void BM_AnalyseMultipartMessage(benchmark::State& state)
{
    const int parts = static_cast<int>(state.range(0));
    const std::string message = MultipartMessage(parts);
    for (auto _ : state) {
        internet::mail_parser::MailContent content;
        internet::mail_parser::AnalyseMessage(message, true, CString(), content);
        if (content.attachmentList.IsEmpty()) {
            state.SkipWithError("no attachment listed");
            break;
        }
        benchmark::DoNotOptimize(content.body);
    }
    state.SetItemsProcessed(state.iterations() * parts);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}
BENCHMARK(BM_AnalyseMultipartMessage)->Arg(1500)->Arg(15000)->Arg(150000)->Unit(benchmark::kMillisecond);

void BM_DecodeQuotedPrintable(benchmark::State& state)
{
    const int escapes = static_cast<int>(state.range(0));
    std::u16string text;
    for (int index = 0; index < escapes; ++index)
        text += index % 64 == 63 ? u"=\r\n" : u"=C3";
    const CString encoded(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(internet::mail_parser::DecodeQuotedPrintable(encoded, false));
    state.SetItemsProcessed(state.iterations() * escapes);
}
BENCHMARK(BM_DecodeQuotedPrintable)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A message whose subject is one encoded word of 3 MB and of 30 MB, Q-encoded (an
// escaped two-byte letter, an underscore and a plain letter in turn) and B-encoded: the
// time per byte of the header stays flat as it grows tenfold.
void BM_AnalyseEncodedSubject(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    const bool base64 = state.range(1) == 1;
    std::string message = base64 ? "Subject: =?utf-8?B?" : "Subject: =?utf-8?Q?";
    while (message.size() < bytes)
        message += base64 ? "w6nDqcOp" : "=C3=A9_a";
    message += "?=\r\nFrom: a@example.test\r\n\r\nbody\r\n";
    for (auto _ : state) {
        internet::mail_parser::MailContent content;
        internet::mail_parser::AnalyseMessage(message, false, CString(), content);
        if (content.subject.GetLength() < 1000) {
            state.SkipWithError("the subject was not decoded");
            break;
        }
        benchmark::DoNotOptimize(content.subject);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}
BENCHMARK(BM_AnalyseEncodedSubject)
    ->Args({3'000'000, 0})
    ->Args({30'000'000, 0})
    ->Args({3'000'000, 1})
    ->Args({30'000'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
