// A stand-in for the CipherLab reader library, built under each of its three file names:
// the entry points of both interface generations (a test hides the per-reader selection
// exports to get the device-selection generation), each call logged with its arguments.
// `Sim_` controls set the reader type values, the data-output settings, the barcode the
// next read or delivery hands over and a byte count beyond the buffer, and arm failures.
#include "SimSupport.h"

#include <algorithm>
#include <string>

namespace {

sim::Library g_library;
int32_t g_readerType = 1;
int32_t g_bcReaderType = 1;
int32_t g_dataOutput[5] = {1, 2, 3, 4, 5};
int32_t g_decodeType = 0;
std::string g_decodeData;
std::string g_rfidUid;
int32_t g_overstate = 0;

std::string N(int32_t value)
{
    return std::to_string(value);
}

int32_t CopyOut(const std::string& bytes, char* buffer, int32_t size)
{
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(bytes.size()), size);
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
    g_library.Log("DeInitReader()");
    return 0;
}

SIM_EXPORT int32_t SetActiveDevice(int32_t mask)
{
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
    g_library.Log("GetReaderType()");
    return g_readerType;
}

SIM_EXPORT int32_t GetBcReaderType(void)
{
    g_library.Log("GetBcReaderType()");
    return g_bcReaderType;
}

SIM_EXPORT int32_t DataOutputSettings(int32_t operation, int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e,
                                      char* first, int32_t firstSize, char* second, int32_t secondSize)
{
    int32_t* values[5] = {a, b, c, d, e};
    std::string entry = "DataOutputSettings(" + N(operation);
    if (operation == 119)
        for (int32_t* value : values)
            entry += "," + N(*value);
    g_library.Log(entry + "," + N(firstSize) + "," + N(secondSize) + ")");
    if (const int32_t code = g_library.TakeFailure("DataOutputSettings"))
        return code;
    for (int i = 0; i < 5; ++i) {
        if (operation == 114)
            *values[i] = g_dataOutput[i];
        else
            g_dataOutput[i] = *values[i];
    }
    if (operation == 114) {
        std::strncpy(first, "prefix", static_cast<size_t>(firstSize));
        std::strncpy(second, "suffix", static_cast<size_t>(secondSize));
    }
    return 0;
}

SIM_EXPORT int32_t RfidSettings(int32_t operation, int32_t* uid, int32_t* data, int32_t* third, int32_t* fourth,
                                int32_t* zero, int32_t* five, void* p1, void* p2, int32_t* last)
{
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
    g_library.Log("ResetReaderToDefault(" + N(mask) + ")");
    return g_library.TakeFailure("ResetReaderToDefault");
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    g_readerType = 1;
    g_bcReaderType = 1;
    const int32_t defaults[5] = {1, 2, 3, 4, 5};
    std::copy(defaults, defaults + 5, g_dataOutput);
    g_decodeType = 0;
    g_decodeData.clear();
    g_rfidUid.clear();
    g_overstate = 0;
}

SIM_EXPORT void Sim_SetReaderTypes(int32_t readerType, int32_t bcReaderType)
{
    g_readerType = readerType;
    g_bcReaderType = bcReaderType;
}

SIM_EXPORT void Sim_SetFirstDataOutput(int32_t value)
{
    g_dataOutput[0] = value;
}

SIM_EXPORT int32_t Sim_FirstDataOutput(void)
{
    return g_dataOutput[0];
}

SIM_EXPORT void Sim_SetDecoded(int32_t type, const char* data, const char* uid)
{
    g_decodeType = type;
    g_decodeData = data;
    g_rfidUid = uid;
}

SIM_EXPORT void Sim_OverstateCounts(int32_t extra)
{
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
    return 0;
}
