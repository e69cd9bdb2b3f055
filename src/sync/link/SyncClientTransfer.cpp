// The sync client's file transfer: one compressed file to the server (header, "04"
// pieces of 1000 bytes, "05" count, "06" confirmation, tried again on a refusal), one
// compressed file from the server into a work folder (checked name, bounded size,
// uncompressed with the keep-alive running, a function file written last), and putting
// received files in place through their function files (R replace, A append, C copy
// beside). The operations run on an open, identified link.
#include "sync/link/SyncClient.h"

#include "foundation/CompressedFile.h"
#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/StorageCommit.h"
#include "platform/Threads.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "runtime/TextLimits.h"
#include "sync/link/SyncLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace synclink {
namespace {

constexpr size_t kDataPiece = 1000;            // bytes of one "04" frame the device sends
constexpr uint32_t kDeleteRetryMs = 1000;      // before the second try to delete a function file
constexpr const char16_t* kSetAsideSuffix = u".BAD";  // a function file that cannot be applied
// An appended target is built beside the target under this suffix (the target's bytes, then
// the received file's) and takes the target's place once the received file is gone.
constexpr const char16_t* kAppendedSuffix = u".~append";
// The frames of a received file other than its data ("05" with the count, "97" with the
// server's reason) are short texts: room beside what is left of the file's bound.
constexpr uint64_t kFileTextFrameRoom = 4096;

// The most a received (packed) file may hold: what it may hold once unpacked, and the
// little LZMA adds to data it cannot pack.
uint64_t PackedFileBound()
{
    const uint64_t unpacked = ConfiguredMaxUncompressed();
    return unpacked + unpacked / 32 + 4096;
}

struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

CString Path(const CString& folder, const CString& name)
{
    return folder + u"\\" + name;
}

// A name from the server: one plain name, a base and a four-character suffix, nothing
// that could leave the work folder or name a device.
bool PlainReceivedName(const CString& name)
{
    if (name.GetLength() <= 4 || name.Find(u"..") >= 0)
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char16_t c = name[i];
        if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':')
            return false;
    }
    return true;
}

// A name from the server that holds a folder or a drive ("Sub\\Note.TXT.LZM") gets a plain
// name of its own, each separator and drive colon made "_", when that name is a plain
// one; otherwise (and for a name that is plain already) the empty text.
CString KeptReceivedName(const CString& name)
{
    CString kept = name;
    for (int i = 0; i < kept.GetLength(); ++i) {
        const char16_t c = kept[i];
        if (c == u'\\' || c == u'/' || c == u':')
            kept.SetAt(i, u'_');
    }
    return kept != name && PlainReceivedName(kept) ? kept : CString();
}

bool DeleteFunctionFile(const CString& path)
{
    if (platform::DeleteFile(path))
        return true;
    platform::Sleep(kDeleteRetryMs);
    return platform::DeleteFile(path);
}

}  // namespace

// ---- Sending ------------------------------------------------------------------------------

int SyncClient::TransmitAbort(const char16_t* reason, const CString& path, bool progressShown)
{
    SendFrame("97", reason, 1);
    platform::DeleteFile(path);
    if (progressShown)
        EnableProgress(false);
    return 0;
}

int SyncClient::TransmitFile(const CString& code, const CString& prefix, const CString& name, const CString& folder,
                             int tries, const CString& tail, int number, const CString& extra)
{
    const CString path = Path(folder, name);
    const std::string frameCode = code.ToUtf8();
    for (int left = tries;; --left) {
        const int64_t length = static_cast<int64_t>(GetFileLength64(path));
        FilePointer file(platform::OpenFile(path, u"rb"));
        if (!file) {
            platform::DeleteFile(path);
            return 0;
        }
        const CString size = PadNumber(static_cast<int32_t>(length), 10);
        CString header;
        if (frameCode == "03")
            header = prefix + size + name;
        else if (frameCode == "22")
            header = PadNumber(number, 10) + size + extra;
        else
            header = prefix + size + tail;
        if (!SendFrame(frameCode, header, 1)) {
            file.reset();
            return TransmitAbort(u"Error sending data to server!", path, false);
        }
        EnableProgress(true);
        std::vector<unsigned char> piece(kDataPiece);
        int64_t sent = 0;
        int frames = 0;
        for (;;) {
            // A server that takes every frame at once never makes the sending wait: it looks
            // at the run's end itself, once for every 64 frames. It unwinds the command where
            // the executor allows it; elsewhere the sending fails there.
            if (frames % 64 == 63 && platform::RunEndStopsWork()) {
                file.reset();
                return TransmitAbort(u"Error sending data to server!", path, true);
            }
            const size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
            if (got == 0)
                break;
            ResetIdleTimer();
            if (!WriteFrame("04", std::vector<unsigned char>(piece.begin(), piece.begin() + static_cast<long>(got)),
                            m_settings.tries)) {
                file.reset();
                return TransmitAbort(u"Error sending data to server!", path, true);
            }
            sent += static_cast<int64_t>(got);
            SetProgress(ProgressPercent(sent, length));
            ++frames;
            if (m_settings.wait > 0)
                platform::Sleep(static_cast<uint32_t>(m_settings.wait) * 10U);
        }
        const bool readFault = std::ferror(file.get()) != 0;
        file.reset();
        if (readFault)
            return TransmitAbort(u"Error reading source file!", path, true);
        if (!SendMessage("05", IntToString(frames)))
            return TransmitAbort(u"Error sending data to server!", path, true);
        if (!ReceiveFrame())
            return TransmitAbort(u"Error receiving answer from server!", path, true);
        if (m_receivedCode == "37") {
            SetServerError(PayloadText());
            return TransmitAbort(u"Server replied with error!", path, true);
        }
        if (m_receivedCode != "06")
            return TransmitAbort(u"Error receiving confirmation from server!", path, true);
        if (PayloadText().Left(PayloadLength()) == CString(u"OK")) {
            platform::DeleteFile(path);
            EnableProgress(false);
            return 1;
        }
        if (left <= 0)
            return TransmitAbort(u"Server replied with error!", path, true);
        EnableProgress(false);  // and the whole file once more
    }
}

// ---- Receiving ------------------------------------------------------------------------------

int SyncClient::ReceiveRefuse(const CString& reason)
{
    SendFrame("06", CString(u"NOTOK") + kSyncFieldSeparator + reason, 1);
    EnableProgress(false);
    return 1;
}

int SyncClient::ReceiveFile(const CString& fileFunction, const CString& sentName, int expectedSize,
                            const CString& folder)
{
    // differs: outside-names-stay-in-folder
    // A file whose name holds a folder is received under a plain name and stays in the
    // incoming folder, named in the synchronisation log; the receive goes on.
    const CString kept = KeptReceivedName(sentName);
    const CString& name = kept.IsEmpty() ? sentName : kept;
    const CString path = Path(folder, name);
    const bool plainName = PlainReceivedName(name);
    platform::CreateDirectory(folder);
    // The file is received beside its name and takes it only when whole: a transfer that
    // breaks off leaves no part of it behind.
    platform::OutsideFile file;
    if (plainName) {
        if (!file.Create(path)) {
            SendFrame("97", u"Error opening target file for writing! " + path, 1);
            return -1;
        }
    }
    EnableProgress(true);
    ResetIdleTimer();
    int frames = 0;
    int64_t received = 0;
    // The whole file is bounded as it arrives: the frame that takes it past the bound is
    // refused at that byte (the server is still sending: the link closes), and the part
    // received goes with the file that is never committed.
    const uint64_t fileBound = PackedFileBound();
    const auto refuseTooLarge = [&] {
        EnableProgress(false);
        file.Abandon();
        Disconnect();
        SetLastError(u"Error receiving file! The file is larger than " + CString(std::to_string(fileBound)) +
                     u" bytes. " + name);
        return -1;
    };
    for (;;) {
        const uint64_t left = fileBound - static_cast<uint64_t>(received);
        const uint64_t frameBound = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(m_channel->MaxPayload(), 0)),
                                                       left + kFileTextFrameRoom);
        if (!ReceiveFrame(AnswerReading::Data, frameBound)) {
            if (AnswerRefused())
                return refuseTooLarge();
            EnableProgress(false);
            return -1;
        }
        if (m_receivedCode == "05")
            break;
        if (m_receivedCode == "97") {
            EnableProgress(false);
            return -1;
        }
        if (m_receivedCode == "04") {
            ++frames;
            // A refused name: its data is drained and nothing is written.
            if (plainName && std::fwrite(m_payload.data(), 1, m_payload.size(), file.Stream()) != m_payload.size()) {
                file.Abandon();
                SendFrame("97", u"Error writing to target file! " + path, 1);
                EnableProgress(false);
                return -1;
            }
            received += static_cast<int64_t>(m_payload.size());
            if (static_cast<uint64_t>(received) > fileBound)
                return refuseTooLarge();
        }
        SetProgress(ProgressPercent(received, expectedSize));
        ResetIdleTimer();
    }
    // differs: names-refused-as-paths
    if (!plainName)
        return ReceiveRefuse(u"Invalid file name!");
    if (StringToInt(PayloadText().Left(PayloadLength())) != frames)
        return ReceiveRefuse(u"Did not receive correct number of data packets!");
    if (!file.Commit(false))
        return ReceiveRefuse(u"Error writing to target file! " + path);
    // One decode: a file whose uncompressed size passes the bound stops there and leaves
    // no target behind.
    const uint64_t bound = ConfiguredMaxUncompressed();
    const CString base = name.Left(name.GetLength() - 4);
    StartKeepAlive();
    bool tooLarge = false;
    const CString failure =
        UncompressFileWithin(kCompressionLzma, path, EnsureTrailingBackslash(folder) + base, bound, tooLarge);
    if (!failure.IsEmpty()) {
        StopKeepAlive();
        // differs: bound-errors
        if (tooLarge)
            return ReceiveRefuse(u"Error uncompressing file! The file is larger than " +
                                 CString(std::to_string(bound)) + u" bytes.");
        return ReceiveRefuse(u"Error uncompressing file!");
    }
    platform::DeleteFile(path);
    StopKeepAlive();
    const CString functionPath = Path(folder, base) + u".FUN";
    platform::WholeFile functionFile;
    if (!functionFile.Create(functionPath))
        return ReceiveRefuse(u"Error opening function file! " + functionPath);
    std::string letter;
    for (int i = 0; i < fileFunction.GetLength(); ++i)
        letter.push_back(static_cast<char>(fileFunction[i] & 0xFF));
    const bool written = std::fwrite(letter.data(), 1, letter.size(), functionFile.Stream()) == letter.size();
    if (!written || !functionFile.Commit())
        return ReceiveRefuse(u"Error writing to function file! " + functionPath);
    if (!kept.IsEmpty())
        AppendToSyncLog(Owner(), u"Received file \"" + sentName + u"\" kept as \"" + base +
                                     u"\": its name holds a folder.\r\n");
    SendMessage("06", u"OK");
    EnableProgress(false);
    return 0;
}

// ---- Applying ---------------------------------------------------------------------------------

CString SyncClient::ReadFileText(const CString& path)
{
    // A function file holds one letter: one longer than a text may be is not read whole
    // (it reads as empty and is set aside).
    if (!FitsTextCap(static_cast<int64_t>(std::min<uint64_t>(GetFileLength64(path), INT64_MAX))))
        return CString();
    uint32_t length = 0;
    std::unique_ptr<unsigned char[]> bytes(ReadFileToBuffer(path, &length));
    if (!bytes || length == 0)
        return CString();
    return MultiByteToString(reinterpret_cast<const char*>(bytes.get()), static_cast<int>(length), 0);
}

int SyncClient::ApplyReceivedFiles(const CString& subFolder, const CString& destination)
{
    ResetIdleTimer();
    const CString work = m_settings.incomingFolder + u"\\" + subFolder + u"\\";
    ShowStatus(1, GetMessage(kMsgProcessingFiles), false);
    bool setAside = false;
    for (;;) {
        const CString functionName = FindFirstFileName(work + u"*.FUN");
        if (functionName.IsEmpty())
            break;
        const CString functionPath = work + functionName;
        const CString base = functionName.Left(functionName.GetLength() - 4);
        const CString source = work + base;
        const CString function = ReadFileText(functionPath);
        ShowStatus(2, base, false);
        ResetIdleTimer();
        if (function != CString(u"R") && function != CString(u"A") && function != CString(u"C")) {
            // An empty function file or another letter would stop every later session
            // here: it is set aside under another name and the run goes on.
            if (!platform::MoveFile(functionPath, functionPath + kSetAsideSuffix, true) &&
                !platform::DeleteFile(functionPath)) {
                m_lastError = u"Error deleting temporary file\r\n" + GetLastErrorText();
                return 22;
            }
            // differs: function-file-set-aside
            m_lastError = u"Invalid function file set aside! " + functionName;
            setAside = true;
            continue;
        }
        const CString target = destination.IsEmpty() ? m_settings.incomingFolder + u"\\" + base : destination;
        // A received file never takes the place of a file the program keeps from outside
        // (the settings file, an open database's, a library folder's): its function file is
        // set aside (so that later runs go on) and the step fails as a failed move does.
        const CString refusal = platform::OutsideTargetReason(target);
        if (!refusal.IsEmpty()) {
            if (!platform::MoveFile(functionPath, functionPath + kSetAsideSuffix, true))
                platform::DeleteFile(functionPath);
            m_lastError = u"Error renaming temporary file to target file!\r\n" + refusal;
            return 21;
        }
        const CString appended = target + kAppendedSuffix;
        if (!FileExists(source)) {
            // Applied before, the session ended before its function file went: finish. An
            // append whose received file is already gone is complete beside its target and
            // only has to take the target's place.
            if (function == CString(u"A") && FileExists(appended) && !platform::MoveOutsideFile(appended, target, true)) {
                m_lastError = u"Error renaming temporary file to target file!\r\n" + GetLastErrorText();
                return 21;
            }
            if (!DeleteFunctionFile(functionPath)) {
                m_lastError = u"Error deleting temporary file\r\n" + GetLastErrorText();
                return 22;
            }
            continue;
        }
        CString mode = function;
        if (mode == CString(u"A")) {
            FilePointer probe(platform::OpenFile(target, u"rb"));
            if (!probe)
                mode = u"R";
        }
        if (mode == CString(u"A")) {
            // The received file is applied once whatever stops this step: the target stays
            // as it was until the appended copy beside it is complete and on storage; the
            // received file then goes, and with it the only way to apply it again; the copy
            // then replaces the target (or the next run's guard above does it).
            // differs: append-beside-target
            platform::DeleteFile(appended);  // a copy of an attempt stopped before it was complete
            if (!platform::CopyFile(target, appended, false)) {
                m_lastError = u"Error opening target file!";
                return 21;
            }
            FilePointer out(platform::OpenFile(appended, u"ab"));
            if (!out) {
                platform::DeleteFile(appended);
                m_lastError = u"Error opening target file!";
                return 21;
            }
            FilePointer in(platform::OpenFile(source, u"rb"));
            if (!in) {
                out.reset();
                platform::DeleteFile(appended);
                m_lastError = u"Error opening temporary source file!";
                return 21;
            }
            std::vector<unsigned char> block(kDataPiece);
            const size_t head = std::fread(block.data(), 1, 2, in.get());
            bool writeFault = false;
            if (!(head == 2 && block[0] == 0xFF && block[1] == 0xFE))
                writeFault = std::fwrite(block.data(), 1, head, out.get()) != head;
            while (!writeFault) {
                const size_t got = std::fread(block.data(), 1, block.size(), in.get());
                if (got == 0)
                    break;
                writeFault = std::fwrite(block.data(), 1, got, out.get()) != got;
            }
            in.reset();
            writeFault = !platform::CommitFileToStorage(out.get()) || writeFault;
            if (std::fclose(out.release()) != 0)
                writeFault = true;
            if (writeFault) {
                platform::DeleteFile(appended);
                m_lastError = u"Error writing to target file!";
                return 21;
            }
            if (!platform::DeleteFile(source)) {
                platform::DeleteFile(appended);
                m_lastError = u"Error deleting temporary file\r\n" + GetLastErrorText();
                return 22;
            }
            if (!platform::MoveOutsideFile(appended, target, true)) {
                m_lastError = u"Error renaming temporary file to target file!\r\n" + GetLastErrorText();
                return 21;
            }
            if (!DeleteFunctionFile(functionPath)) {
                m_lastError = u"Error deleting temporary file\r\n" + GetLastErrorText();
                return 22;
            }
            continue;
        }
        CString placed = target;
        if (mode == CString(u"C") && FileExists(target)) {
            const int dot = target.ReverseFind(u'.');
            const CString stem = dot < 0 ? target : target.Left(dot);
            const CString extension = dot < 0 ? CString() : target.Mid(dot + 1);
            for (int k = 1;; ++k) {
                placed = stem + u"_" + IntToString(k) + u"." + extension;
                if (!FileExists(placed))
                    break;
            }
        }
        // A replaced file is swapped for the received one in one step, so a run that
        // ends between the two never leaves the target gone (a read-only target is
        // refused either way).
        const bool replace = mode == CString(u"R");
        if (!platform::MoveOutsideFile(source, placed, replace)) {
            m_lastError = u"Error renaming temporary file to target file!\r\n" + GetLastErrorText();
            return 21;
        }
        if (!DeleteFunctionFile(functionPath)) {
            m_lastError = u"Error deleting temporary file\r\n" + GetLastErrorText();
            return 22;
        }
    }
    ShowStatus(2, CString(), false);
    return setAside ? 22 : 0;
}

}  // namespace synclink
