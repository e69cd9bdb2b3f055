// Scripts and readers of the second version's requests for the scripted test server.
#include "support/SyncPeerRequests.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "support/Tools.h"

#include <cstdio>

namespace testing_support {

std::vector<PeerStep> IdentifiedSession()
{
    return {PeerStep::Expect("01"), PeerStep::Answer("02", "OK")};
}

std::vector<PeerStep> EndOfCommunication()
{
    return {PeerStep::Expect("98"), PeerStep::Answer("98")};
}

std::vector<PeerStep> operator+(std::vector<PeerStep> a, const std::vector<PeerStep>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<PeerStep> TakeUpload(const std::string& code, int blocks, const std::string& answerCode,
                                 const std::string& answer)
{
    std::vector<PeerStep> steps = {PeerStep::Expect(code)};
    for (int i = 0; i < blocks; ++i)
        steps.push_back(PeerStep::Expect("04"));
    steps.push_back(PeerStep::Expect("05"));
    steps.push_back(PeerStep::Answer(answerCode, answer));
    return steps;
}

std::vector<PeerStep> SendDownload(const std::string& function, const std::string& name, const std::string& data,
                                   size_t pieceSize, int countOverride)
{
    char size[16];
    std::snprintf(size, sizeof size, "%010zu", data.size());
    std::vector<PeerStep> steps = {PeerStep::Answer("03", function + size + name)};
    int pieces = 0;
    for (size_t at = 0; at < data.size(); at += pieceSize, ++pieces)
        steps.push_back(PeerStep::Answer("04", data.substr(at, pieceSize)));
    steps.push_back(PeerStep::Answer("05", std::to_string(countOverride >= 0 ? countOverride : pieces)));
    steps.push_back(PeerStep::Expect("06"));
    return steps;
}

std::vector<PeerStep> DataAnswer(const std::string& announcement, const std::vector<std::string>& pieces,
                                 const std::string& endCode, const std::string& endPayload)
{
    std::vector<PeerStep> steps = {PeerStep::Answer("52", announcement)};
    for (const std::string& piece : pieces)
        steps.push_back(PeerStep::Answer("14", piece));
    if (!endCode.empty())
        steps.push_back(PeerStep::Answer(endCode, endPayload));
    return steps;
}

std::string PackWithXz(const std::string& bytes)
{
    return RunTool({"xz", "--format=lzma", "-c"}, bytes).output;
}

std::string UnpackWithXz(const std::string& packed, bool* ok)
{
    const ToolResult result = RunTool({"xz", "--format=lzma", "-dc"}, packed);
    if (ok)
        *ok = result.exitCode == 0;
    return result.exitCode == 0 ? result.output : std::string();
}

std::vector<CString> RequestFields(const std::string& payload, bool utf8)
{
    const CString text = utf8 ? Utf8ToString(payload.data(), static_cast<int>(payload.size()))
                              : MultiByteToString(payload.data(), static_cast<int>(payload.size()), 1);
    std::vector<CString> fields(1);
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'\x0008')
            fields.emplace_back();
        else
            fields.back() += text[i];
    }
    return fields;
}

CString RecoverFieldPassword(const CString& scrambled, const CString& key)
{
    return UnscrambleText(scrambled, key, true);
}

std::vector<std::string> ReceivedPayloads(const ScriptedPeer& peer, const std::string& code)
{
    std::vector<std::string> payloads;
    for (const PeerFrame& frame : peer.Received())
        if (frame.code == code)
            payloads.push_back(frame.payload);
    return payloads;
}

std::vector<std::string> ReceivedCodes(const ScriptedPeer& peer)
{
    std::vector<std::string> codes;
    for (const PeerFrame& frame : peer.Received())
        codes.push_back(frame.code);
    return codes;
}

}  // namespace testing_support
