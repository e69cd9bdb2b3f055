// A stand-in for the CipherLab reader library, built under each of its three file names:
// the entry points of both interface generations (a test hides the per-reader selection
// exports to get the device-selection generation), each call logged with its arguments.
// `Sim_` controls set the reader type values, the data-output settings, the barcode the
// next read or delivery hands over and a byte count beyond the buffer, and arm failures.
// The settings entry points (symbology groups, user preferences) fill each setting with
// its value on 'r' and log the values they get on 'w'; the RFID tag entry points read
// and write one tag's bytes.
#include "SimSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Controls prepare the state below and the entry points answer from it on the caller's own thread,
// with no worker and no lock. The barcode and tag getters share one decoded type and one data
// string, and hand bytes out through CopyOut. The settings entry points are generated by a macro
// and all end in Settings, which finds its values and results by the entry point's name. Tag reads
// and writes work on a single byte string, so a read after a write gives back what was written.
sim::Library g_library;
int32_t g_readerType = 1;
int32_t g_bcReaderType = 1;
// Five different values, so a caller that mixes up two addresses reads a visibly wrong number.
// Sim_Reset repeats them, and the two lists must agree.
int32_t g_dataOutput[5] = {1, 2, 3, 4, 5};
// Answers GetDecodeType, GetDecodeTagType and ReadBarcodeData alike.
int32_t g_decodeType = 0;
// Serves as barcode data and as RFID data; only the UID has a string of its own.
std::string g_decodeData;
std::string g_rfidUid;
int32_t g_overstate = 0;
// Per settings entry point: the values a read gives (position 1 gives 101, 2 gives 102
// and so on unless set) and the results of its read and write calls.
std::map<std::string, std::map<int, int32_t>> g_settingValues;
// The first number answers reads, the second writes. Unlike a failure armed with Sim_FailNext, a
// pair stays in force until it is replaced or reset. A name without a pair answers 0.
std::map<std::string, std::pair<int32_t, int32_t>> g_settingResults;
std::string g_tag;

std::string N(int32_t value)
{
    return std::to_string(value);
}

// Shared end of every call that hands out bytes: copies what fits, adds no terminator and returns
// the count. With 10 bytes, a size of 4 and an overstatement of 3, it copies 4 and returns 7.
int32_t CopyOut(const std::string& bytes, char* buffer, int32_t size)
{
    // The copy is limited here and the overstatement is added only to the result, so a false count
    // never makes this function write past `size`.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(bytes.size()), size);
    // A null buffer gets nothing but still receives the count as the answer.
    if (buffer != nullptr && count > 0)
        std::memcpy(buffer, bytes.data(), static_cast<size_t>(count));
    return count + g_overstate;
}

}  // namespace

SIM_EXPORT int32_t InitReader(void)
{
    g_library.Log("InitReader()");
    return g_library.TakeFailure("InitReader");
}

SIM_EXPORT int32_t DeInitReader(void)
{
    // Always succeeds; a failure armed under this name is not taken.
    g_library.Log("DeInitReader()");
    return 0;
}

SIM_EXPORT int32_t SetActiveDevice(int32_t mask)
{
    // The selection calls leave only a log entry. They change no reader type, so what
    // GetReaderType and GetBcReaderType answer depends on Sim_SetReaderTypes alone.
    g_library.Log("SetActiveDevice(" + N(mask) + ")");
    return g_library.TakeFailure("SetActiveDevice");
}

SIM_EXPORT int32_t SetActiveBcReader(int32_t on)
{
    g_library.Log("SetActiveBcReader(" + N(on) + ")");
    return g_library.TakeFailure("SetActiveBcReader");
}

SIM_EXPORT int32_t SetActiveRFIDReader(int32_t on)
{
    g_library.Log("SetActiveRFIDReader(" + N(on) + ")");
    return g_library.TakeFailure("SetActiveRFIDReader");
}

SIM_EXPORT int32_t GetReaderType(void)
{
    // The result is the type itself, so no armed failure is taken, and the same holds for
    // GetBcReaderType.
    g_library.Log("GetReaderType()");
    return g_readerType;
}

SIM_EXPORT int32_t GetBcReaderType(void)
{
    g_library.Log("GetBcReaderType()");
    return g_bcReaderType;
}

// Operation 114 is the character 'r' and 119 is 'w'. A read fills the five addresses and both
// texts; a write stores the five values and ignores the texts, of which only the sizes are logged.
// All five addresses must be valid in either case.
SIM_EXPORT int32_t DataOutputSettings(int32_t operation, int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e,
                                      char* first, int32_t firstSize, char* second, int32_t secondSize)
{
    int32_t* values[5] = {a, b, c, d, e};
    std::string entry = "DataOutputSettings(" + N(operation);
    // Values are logged for a write only. On a read they are outputs that the caller need not have
    // set.
    if (operation == 119)
        for (int32_t* value : values)
            entry += "," + N(*value);
    g_library.Log(entry + "," + N(firstSize) + "," + N(secondSize) + ")");
    // Taken before the loop, so a failing call changes neither the caller's values nor the stored
    // ones.
    if (const int32_t code = g_library.TakeFailure("DataOutputSettings"))
        return code;
    for (int i = 0; i < 5; ++i) {
        // Every operation other than 114 goes the way of a write.
        if (operation == 114)
            *values[i] = g_dataOutput[i];
        else
            g_dataOutput[i] = *values[i];
    }
    if (operation == 114) {
        // strncpy fills the rest of the field with zeros. The text has 6 characters, so a size of
        // at least 7 is needed for a terminated result.
        std::strncpy(first, "prefix", static_cast<size_t>(firstSize));
        std::strncpy(second, "suffix", static_cast<size_t>(secondSize));
    }
    return 0;
}

SIM_EXPORT int32_t RfidSettings(int32_t operation, int32_t* uid, int32_t* data, int32_t* third, int32_t* fourth,
                                int32_t* zero, int32_t* five, void* p1, void* p2, int32_t* last)
{
    // The seven number addresses are read for the entry and must not be null; nothing is written
    // back through them. "null" appears only when both p1 and p2 are null, otherwise "set".
    g_library.Log("RfidSettings(" + N(operation) + "," + N(*uid) + "," + N(*data) + "," + N(*third) + "," +
                  N(*fourth) + "," + N(*zero) + "," + N(*five) + "," + (p1 == nullptr && p2 == nullptr ? "null" : "set") +
                  "," + N(*last) + ")");
    return g_library.TakeFailure("RfidSettings");
}

SIM_EXPORT int32_t GetDecodeType(void)
{
    g_library.Log("GetDecodeType()");
    return g_decodeType;
}

SIM_EXPORT int32_t GetDecodeData(char* buffer, int32_t size)
{
    g_library.Log("GetDecodeData(" + N(size) + ")");
    // Reading does not use the data up, so the same barcode is delivered until Sim_SetDecoded or a
    // reset changes it.
    return CopyOut(g_decodeData, buffer, size);
}

SIM_EXPORT int32_t GetDecodeTagType(void)
{
    g_library.Log("GetDecodeTagType()");
    return g_decodeType;
}

SIM_EXPORT int32_t GetDecodeRfidUID(char* buffer, int32_t size)
{
    g_library.Log("GetDecodeRfidUID(" + N(size) + ")");
    return CopyOut(g_rfidUid, buffer, size);
}

SIM_EXPORT int32_t GetDecodeRfidData(char* buffer, int32_t size)
{
    g_library.Log("GetDecodeRfidData(" + N(size) + ")");
    return CopyOut(g_decodeData, buffer, size);
}

// Gives type and data in one call. Success returns the byte count, not 0, so count and failure
// code share the return value; after a failure neither output has been touched.
SIM_EXPORT int32_t ReadBarcodeData(int32_t* type, char* buffer, int32_t size, int32_t flag)
{
    g_library.Log("ReadBarcodeData(" + N(size) + "," + N(flag) + ")");
    if (const int32_t code = g_library.TakeFailure("ReadBarcodeData"))
        return code;
    *type = g_decodeType;
    return CopyOut(g_decodeData, buffer, size);
}

// Both generations under one name: called with an argument by the first, without by
// the second (the argument is then whatever the register holds and is not logged).
SIM_EXPORT int32_t ResetReaderToDefault(int32_t mask)
{
    // The mask goes into the entry for both kinds of call, so the number means something only when
    // the caller passed one. Stored settings and data output stay as they are.
    g_library.Log("ResetReaderToDefault(" + N(mask) + ")");
    return g_library.TakeFailure("ResetReaderToDefault");
}

namespace {

// Common body of all generated settings entry points. A read fills the addresses; any other mode
// only logs the values it is given. Written values are not stored, so the log is their only trace
// and a later read still gives the prepared values.
int32_t Settings(const char* name, int32_t mode, int32_t** settings, int count)
{
    // Remains valid through the loop below, which can insert into g_settingValues but not into
    // this map.
    const auto results = g_settingResults.find(name);
    // 'r' and 'w' are logged as letters, any other mode as its number.
    std::string entry = std::string(name) + "(" + (mode == 114 ? "r" : mode == 119 ? "w" : N(mode));
    if (mode == 114) {
        for (int i = 0; i < count; ++i) {
            // A null address is skipped without shifting the rest: with the second one null, the
            // third setting still reads 103.
            if (settings[i] == nullptr)
                continue;
            const auto& values = g_settingValues[name];
            // Positions count from 1 and the array from 0, so the first setting is looked up as 1
            // and defaults to 100 + 0 + 1 = 101.
            const auto set = values.find(i + 1);
            *settings[i] = set != values.end() ? set->second : 100 + i + 1;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            entry.push_back(',');
            // Null is spelled out so that later values keep their place, as in
            // Code93_1D_SE955(w,1,null,3).
            entry.append(settings[i] == nullptr ? std::string("null") : N(*settings[i]));
        }
    }
    g_library.Log(entry + ")");
    if (results == g_settingResults.end())
        return 0;
    // Chosen only after the addresses are filled and the call is logged, so a read prepared to
    // fail still delivers its values.
    return mode == 114 ? results->second.first : results->second.second;
}

}  // namespace

// The settings entry points of the symbology groups and the user preferences, each
// with its own number of setting addresses.
#define SIM_SETTINGS_PARAMS_1 int32_t* p0
// Each ARGS list repeats the names of its PARAMS list in the same order, because the place in the
// array becomes the setting's position. A further count needs both macros.
#define SIM_SETTINGS_ARGS_1 p0
#define SIM_SETTINGS_PARAMS_2 int32_t* p0, int32_t* p1
#define SIM_SETTINGS_ARGS_2 p0, p1
#define SIM_SETTINGS_PARAMS_3 int32_t* p0, int32_t* p1, int32_t* p2
#define SIM_SETTINGS_ARGS_3 p0, p1, p2
#define SIM_SETTINGS_PARAMS_4 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3
#define SIM_SETTINGS_ARGS_4 p0, p1, p2, p3
#define SIM_SETTINGS_PARAMS_5 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4
#define SIM_SETTINGS_ARGS_5 p0, p1, p2, p3, p4
#define SIM_SETTINGS_PARAMS_6 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5
#define SIM_SETTINGS_ARGS_6 p0, p1, p2, p3, p4, p5
#define SIM_SETTINGS_PARAMS_7 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6
#define SIM_SETTINGS_ARGS_7 p0, p1, p2, p3, p4, p5, p6
#define SIM_SETTINGS_PARAMS_8 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7
#define SIM_SETTINGS_ARGS_8 p0, p1, p2, p3, p4, p5, p6, p7
#define SIM_SETTINGS_PARAMS_9 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8
#define SIM_SETTINGS_ARGS_9 p0, p1, p2, p3, p4, p5, p6, p7, p8
#define SIM_SETTINGS_PARAMS_10 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9
#define SIM_SETTINGS_ARGS_10 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9
#define SIM_SETTINGS_PARAMS_11 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9, int32_t* p10
#define SIM_SETTINGS_ARGS_11 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10
#define SIM_SETTINGS_PARAMS_12 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9, int32_t* p10, int32_t* p11
#define SIM_SETTINGS_ARGS_12 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11
#define SIM_SETTINGS_PARAMS_13 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9, int32_t* p10, int32_t* p11, int32_t* p12
#define SIM_SETTINGS_ARGS_13 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12
#define SIM_SETTINGS_PARAMS_14 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9, int32_t* p10, int32_t* p11, int32_t* p12, int32_t* p13
#define SIM_SETTINGS_ARGS_14 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13
#define SIM_SETTINGS_PARAMS_15 int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6, int32_t* p7, int32_t* p8, int32_t* p9, int32_t* p10, int32_t* p11, int32_t* p12, int32_t* p13, int32_t* p14
#define SIM_SETTINGS_ARGS_15 p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14
// Defines one entry point. `count` is pasted into the macro names, so it must be a plain number
// from 1 to 15. `name` becomes the function's name and, as text, the key for its log entry, values
// and results. SIM_SETTINGS(Code93_1D, 1) gives Code93_1D(int32_t mode, int32_t* p0), which calls
// Settings with "Code93_1D" and 1.
#define SIM_SETTINGS(name, count)                                                       \
    SIM_EXPORT int32_t name(int32_t mode, SIM_SETTINGS_PARAMS_##count)                  \
    {                                                                                   \
        int32_t* settings[] = {SIM_SETTINGS_ARGS_##count};                              \
        return Settings(#name, mode, settings, count);                                  \
    }
// The number is the count of addresses after the mode. Spelling matters down to the case, as with
// UserPreferences_1D_SE955 beside USERPREFERENCES_1D_SM1: a control given another spelling
// prepares values that no entry point looks up.
SIM_SETTINGS(Upc_1D_SE955, 15)
SIM_SETTINGS(Upc_2D_SE4500, 14)
SIM_SETTINGS(Upc_2D_4507, 14)
SIM_SETTINGS(Upc_1D_SM1, 13)
SIM_SETTINGS(Ean13UpcA_1D, 9)
SIM_SETTINGS(UpcE_1D, 8)
SIM_SETTINGS(EanJan_1D_SE955, 8)
SIM_SETTINGS(EanJan_2D_SE4500, 9)
SIM_SETTINGS(EanJan_2D_4507, 7)
SIM_SETTINGS(EanJan_1D_SM1, 6)
SIM_SETTINGS(Ean8_1D, 5)
SIM_SETTINGS(Code39_1D_SE955, 9)
SIM_SETTINGS(Code39_2D_SE4500, 9)
SIM_SETTINGS(Code39_2D_4507, 9)
SIM_SETTINGS(Code39_1D_SM1, 8)
SIM_SETTINGS(Code39_1D, 5)
SIM_SETTINGS(Code93_1D_SE955, 3)
SIM_SETTINGS(Code93_2D_SE4500, 3)
SIM_SETTINGS(Code93_2D_4507, 3)
SIM_SETTINGS(Code93_1D_SM1, 3)
SIM_SETTINGS(Code93_1D, 1)
SIM_SETTINGS(Interleaved2OF5_1D_SE955, 6)
SIM_SETTINGS(Interleaved2OF5_2D_SE4500, 6)
SIM_SETTINGS(Interleaved2OF5_2D_4507, 6)
SIM_SETTINGS(Interleaved2Of5_1D_SM1, 5)
SIM_SETTINGS(Interleaved25_1D, 7)
SIM_SETTINGS(Industrial2OF5_1D_SE955, 3)
SIM_SETTINGS(Industrial2OF5_2D_SE4500, 3)
SIM_SETTINGS(Industrial2OF5_2D_4507, 3)
SIM_SETTINGS(Industrial2Of5_1D_SM1, 3)
SIM_SETTINGS(Industrial25_1D, 7)
SIM_SETTINGS(Chinese2OF5_1D_SE955, 1)
SIM_SETTINGS(Chinese2OF5_2D_SE4500, 1)
SIM_SETTINGS(Chinese2OF5_2D_4507, 1)
SIM_SETTINGS(Codabar_1D_SE955, 5)
SIM_SETTINGS(CodaBar_2D_SE4500, 5)
SIM_SETTINGS(Codabar_2D_4507, 5)
SIM_SETTINGS(Codabar_1D_SM1, 5)
SIM_SETTINGS(CodaBar_1D, 3)
SIM_SETTINGS(Msi_1D_SE955, 6)
SIM_SETTINGS(Msi_2D_SE4500, 6)
SIM_SETTINGS(Msi_2D_4507, 6)
SIM_SETTINGS(Msi_1D_SM1, 6)
SIM_SETTINGS(Msi_1D, 6)
SIM_SETTINGS(GS1_DataBar_1D_SE955, 4)
SIM_SETTINGS(GS1_DataBar_2D_SE4500, 4)
SIM_SETTINGS(GS1_DataBar_2D_4507, 4)
SIM_SETTINGS(GS1_DataBar_1D_SM1, 3)
SIM_SETTINGS(GS1_DataBar_1D, 9)
SIM_SETTINGS(Code128_1D_SE955, 3)
SIM_SETTINGS(Code128_2D_SE4500, 5)
SIM_SETTINGS(Code128_2D_4507, 5)
SIM_SETTINGS(Code128_1D_SM1, 3)
SIM_SETTINGS(Code128_1D, 1)
SIM_SETTINGS(Isbt128_1D, 1)
SIM_SETTINGS(GS1_128_1D, 3)
SIM_SETTINGS(Code11_1D_SE955, 5)
SIM_SETTINGS(Code11_2D_SE4500, 5)
SIM_SETTINGS(Code11_2D_4507, 5)
SIM_SETTINGS(PostalCode_2D_SE4500, 8)
SIM_SETTINGS(PostalCode_2D_4507, 8)
SIM_SETTINGS(Composite_2D_SE4500, 6)
SIM_SETTINGS(Composite_2D_4507, 6)
SIM_SETTINGS(Symbologies_2D_SE4500, 12)
SIM_SETTINGS(Symbologies_2D_4507, 12)
SIM_SETTINGS(MacroPDF_2D_4507, 3)
SIM_SETTINGS(Matrix25_1D, 7)
SIM_SETTINGS(Matrix2OF5_2D_SE4500, 6)
SIM_SETTINGS(Matrix2Of5_2D_4507, 6)
SIM_SETTINGS(UserPreferences_2D_4507, 3)
SIM_SETTINGS(SymbologySecurityLevel_2D_4507, 3)
SIM_SETTINGS(UserPreferences_1D_SE955, 7)
SIM_SETTINGS(USERPREFERENCES_1D_SM1, 4)
SIM_SETTINGS(UserPreferences_1D, 3)

SIM_EXPORT int32_t ReadRfidData(int32_t operation, char* buffer, int32_t size, int32_t offset, int32_t count,
                                int32_t five, const char* tag, int32_t last)
{
    g_library.Log("ReadRfidData(" + N(operation) + "," + N(size) + "," + N(offset) + "," + N(count) + "," +
                  N(five) + "," + (tag == nullptr ? std::string("null") : std::string(tag)) + "," + N(last) + ")");
    if (const int32_t code = g_library.TakeFailure("ReadRfidData"))
        return code;
    // Starts at the first byte whatever the offset, which is only logged. A negative count becomes
    // 0, and one beyond the tag's end gives all there is. With an 8-byte tag, a count of 4 and a
    // size of 16, the caller gets 4 bytes.
    const std::string bytes = g_tag.substr(0, static_cast<size_t>(std::max(count, 0)));
    return CopyOut(bytes, buffer, size);
}

SIM_EXPORT int32_t WriteRfidData(const char* data, int32_t offset, int32_t count, int32_t* written, int32_t five,
                                 int32_t zero, const char* tag, int32_t last)
{
    std::string bytes;
    // Bytes below 32 are logged as their number in angle brackets, so 'A' followed by 1 reads
    // "A<1>" and a zero byte cannot cut the text short. The unsigned cast keeps bytes from 128 up
    // out of that range; they are logged as they are.
    for (int32_t i = 0; i < count; ++i)
        bytes += (static_cast<unsigned char>(data[i]) < 32 ? "<" + N(static_cast<unsigned char>(data[i])) + ">"
                                                            : std::string(1, data[i]));
    // `tag` is appended directly and must point to text; only ReadRfidData accepts null for it.
    g_library.Log("WriteRfidData(" + bytes + "," + N(offset) + "," + N(count) + "," + N(five) + "," + N(zero) + "," +
                  tag + "," + N(last) + ")");
    if (const int32_t code = g_library.TakeFailure("WriteRfidData"))
        return code;
    // Replaces the whole tag, whatever the offset. The length is given explicitly, so zero bytes
    // are kept. A failure above returns first and leaves both the tag and `written` alone.
    g_tag = std::string(data, static_cast<size_t>(count));
    *written = count;
    return 0;
}

SIM_EXPORT void Sim_SetSettingValue(const char* name, int32_t position, int32_t value)
{
    // `position` counts from 1, as in the log and in Settings. The value affects reads only.
    g_settingValues[name][position] = value;
}

SIM_EXPORT void Sim_SetSettingResults(const char* name, int32_t readResult, int32_t writeResult)
{
    g_settingResults[name] = {readResult, writeResult};
}

SIM_EXPORT void Sim_SetTag(const char* bytes, int32_t length)
{
    // Takes an explicit length so that a tag may contain zero bytes.
    g_tag.assign(bytes, static_cast<size_t>(length));
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    g_readerType = 1;
    g_bcReaderType = 1;
    // The same numbers as the initial values of g_dataOutput, so a test after a reset starts like
    // the first one.
    const int32_t defaults[5] = {1, 2, 3, 4, 5};
    std::copy(defaults, defaults + 5, g_dataOutput);
    g_decodeType = 0;
    g_decodeData.clear();
    g_rfidUid.clear();
    g_overstate = 0;
    g_settingValues.clear();
    g_settingResults.clear();
    g_tag.clear();
}

SIM_EXPORT void Sim_SetReaderTypes(int32_t readerType, int32_t bcReaderType)
{
    g_readerType = readerType;
    g_bcReaderType = bcReaderType;
}

SIM_EXPORT void Sim_SetFirstDataOutput(int32_t value)
{
    // Sets the first of the five values only; the others change through a DataOutputSettings write
    // or a reset.
    g_dataOutput[0] = value;
}

SIM_EXPORT int32_t Sim_FirstDataOutput(void)
{
    // Shows what the last successful write stored, unless Sim_SetFirstDataOutput or a reset came
    // later.
    return g_dataOutput[0];
}

SIM_EXPORT void Sim_SetDecoded(int32_t type, const char* data, const char* uid)
{
    // One call prepares both barcode and tag getters. Both texts must be non-null and end at their
    // first zero byte.
    g_decodeType = type;
    g_decodeData = data;
    g_rfidUid = uid;
}

SIM_EXPORT void Sim_OverstateCounts(int32_t extra)
{
    // Applies to every call that ends in CopyOut, tag reads included, until it is changed or
    // reset.
    g_overstate = extra;
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    // Nothing is ever queued here, since each call finishes its work before it returns.
    return 0;
}
