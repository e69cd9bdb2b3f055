// Scripts and readers of the second version's requests for the scripted test server.
#include "support/SyncPeerRequests.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "support/Tools.h"

#include <cstdio>
#include <cstdlib>

namespace testing_support {

// ---- The file operations on the second-version test server ------------------------------------

FileOperationsServer::~FileOperationsServer()
{
    // The peer is usually declared before this server and so outlives it: without this
    // stop, a session still being served would write into a server already gone.
    m_peer.Stop();
}

FileOperationsServer::FileOperationsServer(SyncPeer& peer) : m_peer(peer)
{
    // Both codes share one handler body. The code is copied into a string of its own and captured
    // by value, because the handlers stay with the peer long after this loop has ended.
    for (const char* code : {"35", "22"}) {
        const std::string uploadCode = code;
        peer.SetHandler(uploadCode, [this, uploadCode](SyncPeerSession& session, const std::string& header) {
            return TakeUpload(session, uploadCode, header);
        });
    }
    peer.SetHandler("36", [this](SyncPeerSession& session, const std::string& request) {
        return ServeFile(session, request);
    });
    peer.SetHandler("38", [this](SyncPeerSession& session, const std::string& request) {
        // The list is copied under the lock and sent after its release: on a serial line Send
        // waits for an acknowledgement, and a test calling Requests() or SetList() meanwhile would
        // be held up.
        std::string list;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
            list = m_list;
        }
        return session.Send("39", list);
    });
}

void FileOperationsServer::SetPrintAnswer(const std::string& answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_printAnswer = answer;
}

void FileOperationsServer::SetList(const std::string& list)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_list = list;
}

void FileOperationsServer::AddFile(const std::string& remoteName, SyncDownload file, size_t pieceSize)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second file under the same name replaces the first. The piece size must be at least 1,
    // since ServeFile steps through the data by it.
    m_files[remoteName] = {std::move(file), pieceSize};
}

std::vector<PeerFileUpload> FileOperationsServer::Uploads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

std::vector<std::string> FileOperationsServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::vector<std::string> FileOperationsServer::DownloadAnswers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_downloadAnswers;
}

// Runs on the peer's serving thread once the header frame has been read, and collects frames until
// "05". Returning false ends the session, returning true lets the device make its next request. An
// upload enters Uploads() only when its "05" arrives, so one given up with "97" or cut leaves
// nothing there.
bool FileOperationsServer::TakeUpload(SyncPeerSession& session, const std::string& code, const std::string& header)
{
    PeerFileUpload upload;
    upload.code = code;
    upload.header = header;
    std::string frameCode;
    std::string payload;
    for (;;) {
        if (!session.Receive(frameCode, payload))
            return false;
        if (frameCode == "97")
            return true;  // the device gave up on this file
        if (frameCode == "05")
            break;
        if (frameCode != "04")
            return false;
        upload.data += payload;
        ++upload.frames;
    }
    // The payload is still that of the "05" frame which ended the loop. Text without digits reads
    // as 0, which matches only an upload without any "04" frame.
    upload.count = std::atoi(payload.c_str());
    const bool counted = upload.count == upload.frames;
    std::string printAnswer;
    {
        // Kept before the "06" goes out, so a device that has its confirmation can rely on the
        // upload being in Uploads() already. An upload with a wrong count is kept too.
        std::lock_guard<std::mutex> guard(m_lock);
        m_uploads.push_back(upload);
        printAnswer = m_printAnswer;
    }
    if (!session.Send("06", counted ? "OK" : "NOTOK"))
        return false;
    // Only a correctly counted "22" gets the second answer. After "35" or a wrong count this is
    // true without sending, and the session goes on.
    return !counted || code != "22" || session.Send("23", printAnswer);
}

bool FileOperationsServer::ServeFile(SyncPeerSession& session, const std::string& request)
{
    // A copy of the file, so that the frames below are sent without holding the lock.
    std::pair<SyncDownload, size_t> file;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        // The first character is the flag and not part of the name: "Xa.txt" looks up "a.txt". A
        // request of one character or none looks up the empty name.
        const auto held = m_files.find(request.size() > 1 ? request.substr(1) : std::string());
        found = held != m_files.end();
        if (found)
            file = held->second;
    }
    if (!found)
        return session.Send("37", "No such file");
    char size[16];
    // Ten digits with leading zeros, so the name after them starts at a fixed place: 2500 bytes
    // give "0000002500". The size is that of the data as held, before any unpacking.
    std::snprintf(size, sizeof size, "%010zu", file.first.data.size());
    if (!session.Send("03", file.first.function + size + file.first.name))
        return false;
    int pieces = 0;
    // 2500 bytes in pieces of 1000 go out as 1000, 1000 and 500, and pieces ends at 3; a
    // countAdjust of 1 then announces "4". Empty data sends no "04" and counts 0.
    for (size_t at = 0; at < file.first.data.size(); at += file.second, ++pieces)
        if (!session.Send("04", file.first.data.substr(at, file.second)))
            return false;
    if (!session.Send("05", std::to_string(pieces + file.first.countAdjust)))
        return false;
    std::string code;
    std::string answer;
    // Any frame but "06" ends the session. The text of the "06" is not judged: a refusal is
    // recorded like an "OK" and the session continues.
    if (!session.Receive(code, answer) || code != "06")
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_downloadAnswers.push_back(answer);
    return true;
}

std::vector<PeerStep> IdentifiedSession()
{
    return {PeerStep::Expect("01"), PeerStep::Answer("02", "OK")};
}

std::vector<PeerStep> EndOfCommunication()
{
    return {PeerStep::Expect("98"), PeerStep::Answer("98")};
}

// The left script is taken by value and extended, so sums chain from left to right and neither
// operand of the caller changes.
std::vector<PeerStep> operator+(std::vector<PeerStep> a, const std::vector<PeerStep>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<PeerStep> TakeUpload(const std::string& code, int blocks, const std::string& answerCode,
                                 const std::string& answer)
{
    // With 2 blocks the script is code, "04", "04", "05" and then the answer. The steps name codes
    // only, so the count inside "05" is left for the test to check.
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
    // Zero is an override as well; only a negative value announces the real number of pieces. The
    // size in the header stays true either way.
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
    // Whatever xz wrote before failing is dropped, so a damaged file never passes for a shorter
    // one. An empty file also unpacks to nothing, and only ok tells the two apart.
    return result.exitCode == 0 ? result.output : std::string();
}

std::vector<CString> RequestFields(const std::string& payload, bool utf8)
{
    const CString text = utf8 ? Utf8ToString(payload.data(), static_cast<int>(payload.size()))
                              : MultiByteToString(payload.data(), static_cast<int>(payload.size()), 1);
    // Starting with one field gives one more field than there are separators: "a", U+0008, U+0008,
    // "b" yields "a", "" and "b", and an empty payload yields a single empty field.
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
    // One entry for each matching frame, repeats included; empty when the code never came.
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
