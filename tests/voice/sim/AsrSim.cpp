// A simulated QRV_ASR_DLL: logs every export with its arguments, answers an export with
// an error text when armed, keeps the busy flag set when told, and delivers phrases with
// their scores from its own thread (written into the engine's result buffer and posted
// as message 1028) or into the buffer of a waiting activation. Trained words are kept
// per profile file, and a saved profile is a real file.
#include "../../devices/scanners/sim/SimHost.h"
#include "../../devices/scanners/sim/SimSupport.h"
#include "voice/VoiceLibraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>
#include <fstream>
#include <set>
#include <string>

namespace {

// Stands in for a speech recognizer: its exports record their calls and return null for success or
// an error text. An export usually logs first, then asks Result whether a failure was armed for
// it, then works on the globals below. A background activation leaves pointers to the engine's own
// fields here; Sim_DeliverPhrase later has the worker fill them and post message 1028 through the
// host's call table. A waiting activation instead takes an answer queued beforehand. So a test
// sets the host and queues answers before the engine call that needs them. The training exports
// keep their word list in memory and read or write it as files under the device root.
sim::Library g_library;
// Guards the globals the worker's jobs share with the exports. It is not recursive, and Result and
// HostPath take it themselves, so neither may be called while it is held.
std::mutex g_lock;
// A copy of the host's call table. While its post entry is null, no message is sent.
SimHostCalls g_host{};
std::string g_error;
// The background activation.
char* g_buffer = nullptr;
// May be null, and plays no part in deciding whether anyone listens: g_buffer and g_window decide
// that, and IStopRecognizer clears only those two.
QrvScore* g_score = nullptr;
// The engine's accuracy field given at initialisation, written with each phrase heard.
int32_t* g_accuracy = nullptr;
int32_t g_nextAccuracy = -1;
// Points at the engine's window field rather than holding the handle, so a phrase goes to
// whichever window the field names when the phrase is posted.
QrvWindow* g_window = nullptr;
// The flag given with the latest activation, kept after the call returns so that Sim_HoldBusy can
// still change it.
QrvFlag* g_busy = nullptr;
bool g_holdBusy = false;
// Answers for waiting activations, in order: text and score.
std::deque<std::pair<std::string, int32_t>> g_answers;
int32_t g_signal[2] = {0, 0};

// Keeps the log plain ASCII: a unit of 0x80 or above becomes one '?', so 0xE9 is logged as '?'. A
// null text gives an empty string.
std::string Narrow(const QrvChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

// The quotes keep a null pointer, logged as (null), apart from an empty text, logged as two
// quotes.
std::string Text(const char* text) { return text == nullptr ? "(null)" : "\"" + std::string(text) + "\""; }

// Null means success, as the engine expects from an export. Code 7 armed for IInitialize gives
// "IInitialize failed (7)"; code 0 cannot stand for a failure. The pointer returned is into
// g_error, so its text lasts until the next failure replaces it.
const char* Result(const char* name)
{
    const int32_t code = g_library.TakeFailure(name);
    if (code == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    g_error = std::string(name) + " failed (" + std::to_string(code) + ")";
    return g_error.c_str();
}

// Writes each word as its eight fields between brackets, split by '/', with commas between words.
// A null array gives an empty text whatever the count, which the callers log separately.
std::string Words(const RecognitionWord* words, int32_t count)
{
    std::string text;
    for (int32_t i = 0; words != nullptr && i < count; ++i) {
        const RecognitionWord& w = words[i];
        text += (i ? "," : "") + std::string("[") + Narrow(w.text) + "/" + std::to_string(w.kind) + "/" +
                std::to_string(w.lengthCheck) + "/" + Narrow(w.minimumLength) + "/" + Narrow(w.maximumLength) + "/" +
                std::to_string(w.needsConfirmationWord) + "/" + std::to_string(w.substitutionMode) + "/" +
                std::to_string(w.decimalAllowed) + "]";
    }
    return text;
}

}  // namespace

// Pointers are logged by what they hold or by whether they are set, never as addresses, so that a
// test can compare the whole line. A null accuracy is logged as -1. The accuracy pointer is kept,
// even when a failure is armed, until IUninitialize or Sim_Reset, so the field must live that
// long.
SIM_EXPORT const char* IInitialize(int32_t reserved, const char* folder, const char* languageDescription,
                                   const RecognitionWord* words, int32_t wordCount, const char* confirmationWord,
                                   const char* activationWord, const char* writtenForms, const char* spokenForms,
                                   const char* decimalWord, int32_t trailingSilence, int32_t* accuracy,
                                   int32_t maxNBestSecondPass, int32_t firstPassDistance, int32_t initialBeamWidth,
                                   int32_t threadPriority, int32_t threadQuantum, int32_t extraEvent,
                                   QrvFlag* librarySignal, uint8_t startFlag, const char* qctPath, const char* qtcPath,
                                   const char* wordEvents, const char* qcuPath)
{
    g_library.Log("IInitialize(" + std::to_string(reserved) + "|" + Text(folder) + "|" + Text(languageDescription) +
                  "|" + Words(words, wordCount) + "|" + std::to_string(wordCount) + "|" + Text(confirmationWord) + "|" +
                  Text(activationWord) + "|" + Text(writtenForms) + "|" + Text(spokenForms) + "|" + Text(decimalWord) +
                  "|" + std::to_string(trailingSilence) + "|" + std::to_string(accuracy != nullptr ? *accuracy : -1) +
                  "|" + std::to_string(maxNBestSecondPass) + "|" + std::to_string(firstPassDistance) + "|" +
                  std::to_string(initialBeamWidth) + "|" + std::to_string(threadPriority) + "|" +
                  std::to_string(threadQuantum) + "|" + std::to_string(extraEvent) + "|" +
                  (librarySignal != nullptr ? "signal" : "(null)") + "|" + std::to_string(startFlag) + "|" +
                  Text(qctPath) + "|" + Text(qtcPath) + "|" + Text(wordEvents) + "|" + Text(qcuPath) + ")");
    {
        // The inner block releases the lock before Result takes it again; without the block a
        // failing call would lock the same mutex twice.
        std::lock_guard<std::mutex> guard(g_lock);
        g_accuracy = accuracy;
        // A program run over the library (not a test that loads it) cannot call
        // Sim_HoldBusy: its environment asks for the same.
        const char* hold = std::getenv("QCLIENT_ASR_SIM_HOLD_BUSY");
        // Only the exact value "1" counts. Anything else leaves the setting as Sim_HoldBusy made
        // it.
        if (hold != nullptr && std::strcmp(hold, "1") == 0)
            g_holdBusy = true;
    }
    return Result("IInitialize");
}

// The words are only logged: phrases delivered later are not checked against them.
SIM_EXPORT const char* ISelectWords(int32_t, const RecognitionWord* words, int32_t count, uint32_t threshold)
{
    g_library.Log("ISelectWords(" + Words(words, count) + "|" + std::to_string(count) + "|" +
                  std::to_string(threshold) + ")");
    return Result("ISelectWords");
}

// With wait set, the call answers from g_answers before it returns; without it, the pointers are
// stored for Sim_DeliverPhrase. The second result, the option and the request are logged but
// otherwise unused.
SIM_EXPORT const char* IActivateRecognizer(int32_t, uint8_t wait, int32_t timeoutMs, char* resultBuffer,
                                           QrvScore* score, QrvScore* secondResult, QrvWindow* window, uint8_t option,
                                           QrvFlag* busy, uint8_t noText, const char* requestText,
                                           int32_t requestNumber)
{
    g_library.Log("IActivateRecognizer(" + std::to_string(wait) + "|" + std::to_string(timeoutMs) + "|" +
                  (score ? "score" : "(null)") + "|" + (secondResult ? "second" : "(null)") + "|" +
                  (window ? "window" : "(null)") + "|" + std::to_string(option) + "|" + std::to_string(noText) + "|" +
                  Text(requestText) + "|" + std::to_string(requestNumber) + ")");
    // A failing activation returns before anything is stored, so an earlier background activation
    // stays in force.
    if (const char* error = Result("IActivateRecognizer"))
        return error;
    std::lock_guard<std::mutex> guard(g_lock);
    g_busy = busy;
    // The flag is only ever raised here; it goes down through Sim_HoldBusy(0).
    if (g_holdBusy && busy != nullptr)
        busy->store(1);
    if (wait) {
        // With no answer queued the call still succeeds at once, leaving buffer and score
        // untouched; timeoutMs is never waited out.
        if (!g_answers.empty()) {
            // Copied, not referenced, because pop_front destroys the element.
            const auto answer = g_answers.front();
            g_answers.pop_front();
            // The caller's buffer must hold 1000 bytes: a longer answer is cut to 999 characters
            // and the closing zero.
            std::snprintf(resultBuffer, 1000, "%s", answer.first.c_str());
            if (score != nullptr)
                score->store(answer.second);
        }
        return nullptr;
    }
    g_buffer = resultBuffer;
    g_score = score;
    g_window = window;
    return nullptr;
}

// Once this returns, no background phrase is written into the engine's buffer: a job still queued
// finds the null pointers under the lock and drops its phrase. This holds for an armed failure
// too, since the pointers are cleared before Result is asked. Training jobs carry their own buffer
// pointer and are not stopped by it.
SIM_EXPORT const char* IStopRecognizer()
{
    g_library.Log("IStopRecognizer()");
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_buffer = nullptr;
        g_window = nullptr;
    }
    return Result("IStopRecognizer");
}

SIM_EXPORT const char* IUninitialize()
{
    g_library.Log("IUninitialize()");
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Forgotten before Result is asked, so that no later phrase writes into the engine's field
        // even if this call reports a failure.
        g_accuracy = nullptr;
    }
    return Result("IUninitialize");
}

SIM_EXPORT const char* ISetSignalStrength(int32_t, int32_t threshold, int32_t sensitivity)
{
    g_library.Log("ISetSignalStrength(" + std::to_string(threshold) + "|" + std::to_string(sensitivity) + ")");
    return Result("ISetSignalStrength");
}

SIM_EXPORT const char* ISetDinamicCharAllias(int32_t, const char*, const char*)
{
    g_library.Log("ISetDinamicCharAllias()");
    return Result("ISetDinamicCharAllias");
}

// Both pointers must be valid, as they are written without a test. On an armed failure they are
// left alone.
SIM_EXPORT const char* IGetSignalInfo(int32_t, int32_t* first, int32_t* second)
{
    g_library.Log("IGetSignalInfo()");
    if (const char* error = Result("IGetSignalInfo"))
        return error;
    std::lock_guard<std::mutex> guard(g_lock);
    *first = g_signal[0];
    *second = g_signal[1];
    return nullptr;
}

// Only the call is logged; no recording is made at the path.
SIM_EXPORT const char* IStartAudioRecording(int32_t, const char* path)
{
    g_library.Log("IStartAudioRecording(" + Text(path) + ")");
    return Result("IStartAudioRecording");
}

SIM_EXPORT const char* IStopAudioRecording()
{
    g_library.Log("IStopAudioRecording()");
    return Result("IStopAudioRecording");
}

// Logs the device path as the engine passed it, not the host path that gets opened. The training
// exports use it for words as well.
std::string Path(const char* text) { return Text(text); }

// The library sees the device's paths; the tests give it the host folder of the root.
std::string g_deviceRoot;
// With the root "/tmp/r", the device path "\Data\a.usw" becomes "/tmp/r/Data/a.usw". No separator
// is added between the two, so the device path must begin with one. A null path gives the root
// alone.
std::string HostPath(const char* devicePath)
{
    std::string path = devicePath != nullptr ? devicePath : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::lock_guard<std::mutex> guard(g_lock);
    return g_deviceRoot + path;
}

// The words of a USW profile file (U+0004 between words).
std::string ReadFile(const char* path)
{
    // A file that cannot be opened reads as empty text, the same as an empty profile. Binary mode
    // keeps the bytes as they were saved.
    std::ifstream file(HostPath(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

SIM_EXPORT const char* ISPA_ApplyProfile(void*, const char* qsa, const char* qea, const char* qef, int32_t* number)
{
    g_library.Log("ISPA_ApplyProfile(" + Path(qsa) + "|" + Path(qea) + "|" + Path(qef) + ")");
    // Written before Result is asked, so the number is set even when the call fails;
    // ISPA_SaveProfile sets its number only on success. The two values differ, so a test can tell
    // which call supplied the number.
    if (number != nullptr)
        *number = 321;
    return Result("ISPA_ApplyProfile");
}
SIM_EXPORT const char* ISPA_Initialize(void*, const char* vocabulary, QrvScore*)
{
    g_library.Log("ISPA_Initialize(" + Path(vocabulary) + ")");
    return Result("ISPA_Initialize");
}
SIM_EXPORT const char* ISPA_Terminate()
{
    g_library.Log("ISPA_Terminate()");
    return Result("ISPA_Terminate");
}
SIM_EXPORT const char* ISPA_LoadProfileForTraining(void*, const char* qsa, const char* qea, const char* qef, int32_t*)
{
    g_library.Log("ISPA_LoadProfileForTraining(" + Path(qsa) + "|" + Path(qea) + "|" + Path(qef) + ")");
    return Result("ISPA_LoadProfileForTraining");
}
SIM_EXPORT const char* ISPA_SaveProfile(void*, const char* qsa, const char* qea, const char* qef, const char* text,
                                        int32_t* number)
{
    g_library.Log("ISPA_SaveProfile(" + Path(qsa) + "|" + Path(qea) + "|" + Path(qef) + "|" + Path(text) + ")");
    // Asked before the files are touched, so a failing save neither creates nor empties one.
    if (const char* error = Result("ISPA_SaveProfile"))
        return error;
    for (const char* path : {qsa, qea, qef, text})
        if (path != nullptr)
            std::ofstream(HostPath(path), std::ios::binary | std::ios::trunc) << "trained";
    if (number != nullptr)
        *number = 654;
    return nullptr;
}
// Takes the utterance on the library's thread: the word into the buffer, then 1028.
void PostTaken(QrvWindow* window, char* buffer, const std::string& word)
{
    // Without a window field no job is queued, so the buffer is not filled either.
    if (window == nullptr)
        return;
    // Read now, on the caller's thread, so the message goes to the window named at the time of the
    // call. The buffer is written later and must stay valid until the job has run.
    const uint64_t target = window->load();
    g_library.RunOnWorker([target, buffer, word] {
        std::lock_guard<std::mutex> guard(g_lock);
        // The buffer is filled before the post, so the word is there when the window handles 1028.
        if (buffer != nullptr)
            std::snprintf(buffer, 1000, "%s", word.c_str());
        if (g_host.post != nullptr)
            g_host.post(target, 1028, 0, 0);
    });
}

std::vector<std::string> g_trained;  // the USW profile in training

SIM_EXPORT const char* ISPA_TrainWord(void*, const char* word, char* buffer, QrvWindow* window)
{
    g_library.Log("ISPA_TrainWord(" + Path(word) + ")");
    if (const char* error = Result("ISPA_TrainWord"))
        return error;
    // The word to train comes back as the word heard, so a training step always matches what was
    // asked for.
    PostTaken(window, buffer, word != nullptr ? word : "");
    return nullptr;
}
SIM_EXPORT const char* ISPA_StopTrainWord()
{
    g_library.Log("ISPA_StopTrainWord()");
    return Result("ISPA_StopTrainWord");
}
SIM_EXPORT const char* IUSW_ApplyProfile(void*, const char* path, uint8_t flag)
{
    g_library.Log("IUSW_ApplyProfile(" + Path(path) + "|" + std::to_string(flag) + ")");
    return Result("IUSW_ApplyProfile");
}
SIM_EXPORT const char* IUSW_Initialize()
{
    g_library.Log("IUSW_Initialize()");
    return Result("IUSW_Initialize");
}
SIM_EXPORT const char* IUSW_Terminate()
{
    g_library.Log("IUSW_Terminate()");
    return Result("IUSW_Terminate");
}
SIM_EXPORT const char* IUSW_LoadProfileForTraining(void*, const char* path)
{
    g_library.Log("IUSW_LoadProfileForTraining(" + Path(path) + ")");
    // A failing load keeps the list that was in training.
    if (const char* error = Result("IUSW_LoadProfileForTraining"))
        return error;
    g_trained.clear();
    const std::string text = ReadFile(path);
    size_t start = 0;
    // For "one", U+0004, "two" (7 bytes) the first turn takes bytes 0 to 2 and moves start to 4;
    // the second finds no separator, takes the rest and sets start to 8, which ends the loop.
    // Without the empty test, an empty file would yield one empty word.
    while (!text.empty() && start <= text.size()) {
        size_t end = text.find('\x04', start);
        if (end == std::string::npos)
            end = text.size();
        g_trained.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return nullptr;
}
SIM_EXPORT const char* IUSW_SaveProfile(void*, const char* path)
{
    g_library.Log("IUSW_SaveProfile(" + Path(path) + ")");
    if (const char* error = Result("IUSW_SaveProfile"))
        return error;
    std::string text;
    for (const std::string& word : g_trained)
        text += (text.empty() ? "" : "\x04") + word;
    std::ofstream file(HostPath(path), std::ios::binary | std::ios::trunc);
    file << text;
    // The flush forces the text out so that a failed write shows here. A file that could not be
    // opened, say because its folder is missing, ends here too, as the stream is already in a
    // failed state.
    if (!file.flush()) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_error = "Profile file could not be written";
        return g_error.c_str();
    }
    return nullptr;
}
SIM_EXPORT const char* IUSW_TrainWord(void*, const char* word, QrvWindow* window)
{
    g_library.Log("IUSW_TrainWord(" + Path(word) + ")");
    if (const char* error = Result("IUSW_TrainWord"))
        return error;
    // No buffer is passed, so only the message arrives. The word joins g_trained when
    // IUSW_AcceptTraining is called, which is why IUSW_RejectTraining has nothing to undo.
    PostTaken(window, nullptr, "");
    return nullptr;
}
SIM_EXPORT const char* IUSW_StopTrainWord()
{
    g_library.Log("IUSW_StopTrainWord()");
    return Result("IUSW_StopTrainWord");
}
SIM_EXPORT const char* IUSW_AcceptTraining(void*, const char* word)
{
    g_library.Log("IUSW_AcceptTraining(" + Path(word) + ")");
    if (const char* error = Result("IUSW_AcceptTraining"))
        return error;
    // A word trained again is kept once. The list reaches the file only with IUSW_SaveProfile.
    if (word != nullptr && std::find(g_trained.begin(), g_trained.end(), word) == g_trained.end())
        g_trained.push_back(word);
    return nullptr;
}
SIM_EXPORT const char* IUSW_RejectTraining()
{
    g_library.Log("IUSW_RejectTraining()");
    return Result("IUSW_RejectTraining");
}
SIM_EXPORT const char* IUSW_RemoveWord(void*, const char* word)
{
    g_library.Log("IUSW_RemoveWord(" + Path(word) + ")");
    if (const char* error = Result("IUSW_RemoveWord"))
        return error;
    // Changes the list in memory only; a word that is not in it changes nothing.
    if (word != nullptr)
        g_trained.erase(std::remove(g_trained.begin(), g_trained.end(), std::string(word)), g_trained.end());
    return nullptr;
}

// Removes the word from the profile file (rewritten in place).
SIM_EXPORT const char* IUSW_RemoveWordFromStoredProfile(void*, const char* path, const char* word)
{
    g_library.Log("IUSW_RemoveWordFromStoredProfile(" + Path(path) + "|" + Path(word) + ")");
    if (const char* error = Result("IUSW_RemoveWordFromStoredProfile"))
        return error;
    // Works on the file alone and leaves g_trained as it is.
    const std::string text = ReadFile(path);
    std::string kept;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\x04', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        // Removing "b" from "a", "b", "c" leaves "a" and "c" with one separator between them,
        // since a separator is added only once something has been kept. A null word removes
        // nothing.
        if (word == nullptr || entry != word)
            kept += (kept.empty() ? "" : "\x04") + entry;
        start = end + 1;
    }
    std::ofstream(HostPath(path), std::ios::binary | std::ios::trunc) << kept;
    return nullptr;
}

// The list is one allocated string in the file's own format, with U+0004 between words. It belongs
// to the caller, who gives it back through IUSW_FreeTrainedWordsList. On an armed failure the
// caller's pointer is not set.
SIM_EXPORT const char* IUSW_FetchTrainedWordsList(void*, const char* path, char** words)
{
    g_library.Log("IUSW_FetchTrainedWordsList(" + Path(path) + ")");
    if (const char* error = Result("IUSW_FetchTrainedWordsList"))
        return error;
    // A profile not saved yet (a new speaker) has no trained words.
    *words = strdup(ReadFile(path).c_str());
    return nullptr;
}

SIM_EXPORT const char* IUSW_FreeTrainedWordsList(void*, char* words)
{
    g_library.Log("IUSW_FreeTrainedWordsList()");
    // Freed before Result is asked, so an armed failure does not leak the list. A null list is
    // allowed.
    std::free(words);
    return Result("IUSW_FreeTrainedWordsList");
}

// ---- Test controls ------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset()
{
    // Done before g_lock is taken, because the worker's jobs need that lock too. The host table,
    // the device root and the words in training are not reset; a test that changed them must set
    // them again itself.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_buffer = nullptr;
    g_score = nullptr;
    g_window = nullptr;
    g_busy = nullptr;
    g_holdBusy = false;
    g_answers.clear();
    g_signal[0] = g_signal[1] = 0;
    g_accuracy = nullptr;
    g_nextAccuracy = -1;
}

// The accuracy the library reports with the phrases heard from now on (-1: left alone).
SIM_EXPORT void Sim_SetAccuracy(int32_t accuracy)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_nextAccuracy = accuracy;
}
SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size) { return g_library.CopyLog(buffer, size); }
SIM_EXPORT void Sim_ClearLog() { g_library.ClearLog(); }
// The name must be spelled exactly as the export passes it to Result.
SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code) { g_library.FailNext(exportName, code); }
// VoicePageTest::WaitIdle polls this until it reaches 0 while it serves messages.
SIM_EXPORT int32_t Sim_Pending() { return g_library.Pending(); }
SIM_EXPORT void Sim_SetDeviceRoot(const char* root)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_deviceRoot = root != nullptr ? root : "";
}
SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The table is copied, so the caller's need not outlive the call. After a null host a phrase
    // job writes nothing at all, while a training job still fills its buffer.
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// The busy flag stays set (from the library's own thread) until released.
SIM_EXPORT void Sim_HoldBusy(int32_t on)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_holdBusy = on != 0;
    // Changes the flag of an activation already made; before the first one the setting is only
    // remembered for it.
    if (g_busy != nullptr)
        g_busy->store(on != 0 ? 1 : 0);
}

// The answer of the next waiting activation.
SIM_EXPORT void Sim_QueueAnswer(const char* text, int32_t score)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The text must not be null. Background listening does not use this queue.
    g_answers.emplace_back(text, score);
}

SIM_EXPORT void Sim_SetSignal(int32_t first, int32_t second)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_signal[0] = first;
    g_signal[1] = second;
}

// A phrase heard while listening in the background: written and posted as 1028 to the
// window in front, from the library's own thread. 0 when nobody listens.
SIM_EXPORT int32_t Sim_DeliverPhrase(const char* text, int32_t score)
{
    {
        // Checked on the caller's thread so that the test learns at once that nobody listens. The
        // lock is released before the job is queued, since the job takes it as well.
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_buffer == nullptr || g_window == nullptr)
            return 0;
    }
    // The job runs after this call may have returned, so it needs its own copy of the text.
    const std::string phrase = text;
    g_library.RunOnWorker([phrase, score] {
        std::lock_guard<std::mutex> guard(g_lock);
        // Checked again because IStopRecognizer or Sim_Reset may have run since the job was
        // queued. A return of 1 therefore means queued, not delivered.
        if (g_buffer == nullptr || g_window == nullptr || g_host.post == nullptr)
            return;
        std::snprintf(g_buffer, 1000, "%s", phrase.c_str());
        if (g_score != nullptr)
            g_score->store(score);
        if (g_accuracy != nullptr && g_nextAccuracy >= 0)
            *g_accuracy = g_nextAccuracy;
        // Posted last, so text, score and accuracy are all in place when the window handles the
        // message.
        g_host.post(g_window->load(), 1028, 0, 0);
    });
    return 1;
}
