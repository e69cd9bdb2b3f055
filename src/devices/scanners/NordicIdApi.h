// The binding of the Nordic ID hardware library (NordicIDDLL.dll): one object per library
// context, which loads the library, resolves its 22 exports, opens the context for a list
// of modules and wraps every export in an operation on texts and integers. The Nordic ID
// scanner owns two (Scanner, Keyboard); the Nordic ID RFID commands keep one of their own.
#pragma once

#include "devices/scanners/vendor/NordicIDDLL.h"
#include "platform/CString.h"
#include "platform/Library.h"

#include <cstdint>

namespace scanners {

// The value types of GetValue and SetValue; any other number is a binary value.
constexpr int32_t kNordicValueBin = 1;
constexpr int32_t kNordicValueString = 2;
constexpr int32_t kNordicValueDword = 3;
constexpr int32_t kNordicValueInt = 4;
constexpr int32_t kNordicValueBool = 5;
// The binding's own results: the library is not loaded (or cannot be); 2 to 21 name the
// export that is missing.
constexpr int32_t kNordicNotLoaded = 1;

inline constexpr const char16_t* kNordicLibraryName = u"NordicIDDLL.dll";

class NordicIdApi {
public:
    NordicIdApi() = default;
    ~NordicIdApi() = default;
    NordicIdApi(const NordicIdApi&) = delete;
    NordicIdApi& operator=(const NordicIdApi&) = delete;

    // Loads the library, resolves its exports and opens a context for the modules: 1 when
    // it cannot be loaded, 2 to 21 for a missing export (the library is freed again),
    // else the library's result (a failure leaves it loaded for Uninitialize to free).
    int32_t Load(const CString& libraryName, const CString& modules);
    // Closes the context and frees the library.
    int32_t Uninitialize();
    bool IsLoaded() const { return m_library != nullptr; }

    // Every operation below gives 1 without calling the library while it is not loaded,
    // else the library's result. A failed get leaves `value` empty.
    int32_t GetValue(const CString& key, int32_t type, CString& value);
    int32_t SetValue(const CString& key, int32_t type, const CString& value);
    int32_t Execute(const CString& path);
    int32_t SaveProfile(const CString& name);
    int32_t LoadProfile(const CString& name);
    // The tag type by its name, as the library knows it.
    int32_t SelectTagType(const CString& tagType);
    // The lists asked for (non-null) become the texts the library returned, whatever its
    // result; each text is given back to the library.
    int32_t GetTagIdList(CString* first, CString* second, int32_t& count);
    // An empty tag id passes a null pointer.
    int32_t SelectTag(int32_t number, const CString& tagId);
    // On success the data become one unit per byte of the block, zero bytes left out;
    // otherwise they stay as they were.
    int32_t ReadTag(int32_t first, int32_t second, int32_t third, CString& data);
    // The low byte of each unit of the data.
    int32_t WriteTag(int32_t first, int32_t second, const CString& data);

private:
    void Forget();

    NidInitializeFunction m_initialize = nullptr;
    NidUninitializeFunction m_uninitialize = nullptr;
    NidFreeMemoryTFunction m_freeText = nullptr;
    NidFreeMemoryBFunction m_freeBlock = nullptr;
    NidRfidSelectTagTypeFunction m_selectTagType = nullptr;
    NidRfidGetTagIdListFunction m_getTagIdList = nullptr;
    NidRfidSelectTagFunction m_selectTag = nullptr;
    NidRfidReadTagFunction m_readTag = nullptr;
    NidRfidWriteTagFunction m_writeTag = nullptr;
    NidGetValueBinFunction m_getBin = nullptr;
    NidSetValueBinFunction m_setBin = nullptr;
    NidGetValueStringFunction m_getString = nullptr;
    NidSetValueStringFunction m_setString = nullptr;
    NidGetValueIntegerFunction m_getDword = nullptr;
    NidSetValueIntegerFunction m_setDword = nullptr;
    NidGetValueIntegerFunction m_getInt = nullptr;
    NidSetValueIntegerFunction m_setInt = nullptr;
    NidGetValueIntegerFunction m_getBool = nullptr;
    NidSetValueIntegerFunction m_setBool = nullptr;
    NidExecuteFunction m_execute = nullptr;
    NidProfileFunction m_saveProfile = nullptr;
    NidProfileFunction m_loadProfile = nullptr;
    platform::ModuleHandle m_library = nullptr;
    NidContext m_context = 0;
};

}  // namespace scanners
