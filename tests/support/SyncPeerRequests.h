// The synchronisation server's side of the second version's requests, for the tests of
// the sync client's file operations, web, relayed and service requests: the file
// operations' handlers for the second-version test server (uploads taken and counted,
// files served, lists and printing answered), scripts for the scripted peer
// (identification, end of communication, uploads taken, downloads made with xz, data
// answers in pieces) and readers of what the device sent, which recover the scrambled
// passwords with the request-field key as the server does.
#pragma once

#include "platform/CString.h"
#include "support/PeerFrames.h"
#include "support/ScriptedPeer.h"
#include "support/SyncPeer.h"

#include <map>
#include <mutex>

#include <string>
#include <vector>

namespace testing_support {

// One file the device uploaded with "35" (SENDFILE) or "22" (PRINTPDF).
struct PeerFileUpload {
    std::string code;
    std::string header;   // as announced
    std::string data;     // the "04" frames joined, compressed as they came
    int frames = 0;
    int count = -1;       // the "05" count
};

// The file operations on the second-version test server: "35" and "22" take an upload
// (counted; "06" "OK", or "NOTOK" for a wrong count; "22" then answers "23"), "36" serves
// a file it holds or answers "37", "38" answers "39" with the list it was given.
class FileOperationsServer {
public:
    explicit FileOperationsServer(SyncPeer& peer);
    // Stops the peer first: its serving thread runs this server's handlers, which write
    // what they took into the members below until that thread is joined.
    ~FileOperationsServer();
    FileOperationsServer(const FileOperationsServer&) = delete;
    FileOperationsServer& operator=(const FileOperationsServer&) = delete;

    void SetPrintAnswer(const std::string& answer);   // the "23" payload
    void SetList(const std::string& list);            // the "39" payload
    // A file served for "36" under its remote name (the payload after the flag letter);
    // its data travel as given, in frames of pieceSize bytes.
    void AddFile(const std::string& remoteName, SyncDownload file, size_t pieceSize = 1000);

    std::vector<PeerFileUpload> Uploads() const;
    std::vector<std::string> Requests() const;           // "36" and "38" payloads
    std::vector<std::string> DownloadAnswers() const;    // the device's "06" texts

private:
    bool TakeUpload(SyncPeerSession& session, const std::string& code, const std::string& header);
    bool ServeFile(SyncPeerSession& session, const std::string& request);

    SyncPeer& m_peer;
    mutable std::mutex m_lock;
    std::string m_printAnswer = "1";
    std::string m_list;
    std::map<std::string, std::pair<SyncDownload, size_t>> m_files;
    std::vector<PeerFileUpload> m_uploads;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_downloadAnswers;
};

// The identification ("01" answered "02" "OK") that opens every session.
std::vector<PeerStep> IdentifiedSession();
// The end of communication ("98" answered "98").
std::vector<PeerStep> EndOfCommunication();
// a + b, for building scripts.
std::vector<PeerStep> operator+(std::vector<PeerStep> a, const std::vector<PeerStep>& b);

// An upload of one file under code: header, the data frames, the count, then the
// server's confirmation (code and payload). blocks is the number of "04" frames awaited.
std::vector<PeerStep> TakeUpload(const std::string& code, int blocks, const std::string& answerCode,
                                 const std::string& answer);
// A download: the header "03" (function, size in 10 digits, name), the data in frames of
// pieceSize bytes, "05" with their count (or countOverride when not negative), then the
// device's confirmation "06" (and "97" after a refusal is not awaited).
std::vector<PeerStep> SendDownload(const std::string& function, const std::string& name, const std::string& data,
                                   size_t pieceSize = 1000, int countOverride = -1);
// A data answer: "52" with the announcement, "14" frames with the pieces, then endCode
// with its payload (no end frame when endCode is empty).
std::vector<PeerStep> DataAnswer(const std::string& announcement, const std::vector<std::string>& pieces,
                                 const std::string& endCode = "17", const std::string& endPayload = "");

// The bytes LZMA-packed by xz ("alone" format), as the server packs a download.
std::string PackWithXz(const std::string& bytes);
// The bytes of an LZMA file unpacked by xz; empty with ok false when xz fails.
std::string UnpackWithXz(const std::string& packed, bool* ok = nullptr);

// The fields of a payload at U+0008, read as UTF-8 or one byte per character.
std::vector<CString> RequestFields(const std::string& payload, bool utf8);
// A password field as the server reads it: unscrambled with the request-field key.
CString RecoverFieldPassword(const CString& scrambled, const CString& key);

// The payloads of the frames of a code that the peer received, in order.
std::vector<std::string> ReceivedPayloads(const ScriptedPeer& peer, const std::string& code);
// The codes the peer received, in order.
std::vector<std::string> ReceivedCodes(const ScriptedPeer& peer);

}  // namespace testing_support
