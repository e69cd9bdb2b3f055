// Loading, freeing and calling native libraries for a project. The slots belong to the
// application state and outlive pages and projects; a library loaded for one call is
// freed on every path out of the call. The call itself goes through the platform's
// run-time call; building and reading back its arguments is DllMarshalling's work.
#include "commands/system/ExternalLibraryCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "commands/system/DllMarshalling.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "platform/NativeCall.h"
#include "runtime/AppState.h"

#include <array>
#include <cstring>

using namespace command_support;

namespace {

// These codes go to Fail with a message and a location. The first one also reports a parameter
// list that is too long and a parameter that cannot be built, so the code alone does not tell a
// bad slot from a bad argument.
constexpr int32_t kInvalidSlot = -6;
constexpr int32_t kLoadFailed = -801;
constexpr int32_t kFreeFailed = -802;
constexpr int32_t kNotLoaded = -803;
constexpr int32_t kNoSuchExport = -804;
// The result form in which the function hands back the address of its value instead of the value
// itself.
constexpr int32_t kAddressForm = 1;

AppState* StateOf(CMyFormDlg& page)
{
    return page.appState;
}

CString InvalidSlotMessage(int32_t slot)
{
    return u"Invalid DLL ID!\r\nID: " + IntToString(slot);
}

// Slots count from 1 while the array behind them counts from 0, so callers test with this before
// they index with slot - 1.
bool IsSlot(int32_t slot)
{
    return slot >= 1 && slot <= kUserLibraryCount;
}

// The location of a missing export: 1.805 for one argument up to 1.824 for twenty,
// 1.825 for none.
CString ExportLocation(int count)
{
    return u"1." + IntToString(count == 0 ? 825 : 804 + count);
}

// A library loaded for one call, freed when the holder goes unless released before.
class CallLibrary {
public:
    // Serves the paths that leave the call early. The outcome of this free is dropped, which is
    // why the normal path calls Free and reports a refusal.
    ~CallLibrary()
    {
        if (m_module != nullptr)
            platform::FreeLibrary(m_module);
    }
    // Takes ownership without freeing a module held before, so it is meant for one call per
    // holder.
    void Hold(platform::ModuleHandle module) { m_module = module; }
    // Frees the library now; false when the platform refused.
    bool Free()
    {
        // The member is cleared before the free, so the destructor does not free the same module a
        // second time, even after a refusal.
        platform::ModuleHandle module = m_module;
        m_module = nullptr;
        // Holding nothing counts as success. A call through a slot passes here with no module, and
        // the slot keeps its library.
        return module == nullptr || platform::FreeLibrary(module);
    }

private:
    platform::ModuleHandle m_module = nullptr;
};

uint64_t Unsigned(const platform::NativeValue& value)
{
    return value.pointer;
}

template <typename T>
T ReadAt(uint64_t address)
{
    // Copying the bytes lets the value be read from an address that is not aligned for its type.
    T value{};
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return value;
}

CString WideAt(uint64_t address)
{
    const auto* units = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(address));
    int length = 0;
    // Counts 16-bit units up to the terminating zero, which stays out of the length. The function
    // called must hand back a terminated text, since nothing else ends the loop.
    while (ReadAt<char16_t>(address + 2 * static_cast<uint64_t>(length)) != 0)
        ++length;
    return WideBufferToString(units, length);
}

// The function's result as text by its type code and form; false when nothing is stored.
bool ResultText(int32_t type, int32_t form, const platform::NativeValue& result, CString& text)
{
    const bool address = form == kAddressForm;
    const uint64_t where = Unsigned(result);
    const int32_t word = result.integer;
    const bool isHandle = type == kDllWindow || type == kDllWindowAlt || type == kDllDeviceContext;
    // Handles come before the null test further down, so a null handle is stored as "0" and not as
    // an empty text.
    if (isHandle) {
        text = Int64ToString(static_cast<int64_t>(address ? where : result.pointer));
        return true;
    }
    const bool known = type >= kDllBoolean && type <= kDllWideText;
    // A type code outside 2 to 12 has no known value. By value nothing is stored and the target
    // keeps its content; in address form the address itself is stored as a number.
    if (!known) {
        if (!address)
            return false;
        text = Int64ToString(static_cast<int64_t>(where));
        return true;
    }
    if (address && where == 0) {
        // differs: library-result-null-address
        // A function that hands back no address has no value to read.
        text.Empty();
        return true;
    }
    switch (type) {
    // The two forms differ: by address one byte is read and written as its number, so 255 gives
    // "255"; by value anything but zero gives "1".
    case kDllBoolean: text = address ? UIntToString(ReadAt<uint8_t>(where)) : CString(word != 0 ? u"1" : u"0"); break;
    case kDllInt32:
    case kDllInt32Alt: text = IntToString(address ? ReadAt<int32_t>(where) : word); break;
    case kDllUInt32:
    case kDllUInt32Alt: text = UIntToString(address ? ReadAt<uint32_t>(where) : static_cast<uint32_t>(word)); break;
    // By value only the low 16 bits count, whatever the function left above them: the word
    // 0x0001FFFF gives -1 here and 65535 for the unsigned code below.
    case kDllInt16: text = IntToString(address ? ReadAt<int16_t>(where) : static_cast<int16_t>(word)); break;
    case kDllUInt16: text = UIntToString(address ? ReadAt<uint16_t>(where) : static_cast<uint16_t>(word)); break;
    case kDllCharText:
    case kDllByteText:
        // In address form this is a whole terminated text. By value it is one character from the
        // low byte: the word 0x141 leaves 0x41, the letter "A".
        text = address ? MultiByteToString(reinterpret_cast<const char*>(static_cast<uintptr_t>(where)), -1, 1)
                       : CharToString(word & 0xFF, true);
        break;
    // By value the number comes from the floating-point member, which matches the Float type that
    // ResultType asks for with this code.
    case kDllFloat:
        text = FormatNumber(static_cast<double>(address ? ReadAt<float>(where) : result.real), 18, 9, false);
        break;
    case kDllWideText:
        text = address ? WideAt(where) : CharToString(word & 0xFFFF, false);
        break;
    default: return false;
    }
    return true;
}

// Must stay in step with ResultText, which reads the pointer member for addresses and handles, the
// floating-point member for code 11 by value and the integer member for the other known codes. A
// type changed on one side alone would make the other read a member the call did not fill.
platform::NativeType ResultType(int32_t type, int32_t form)
{
    if (form == kAddressForm || type == kDllWindow || type == kDllWindowAlt || type == kDllDeviceContext)
        return platform::NativeType::Pointer;
    return type == kDllFloat ? platform::NativeType::Float : platform::NativeType::Int32;
}

// One parameter entry, kept from building the arguments until their write-back, so both passes
// work with the same type, size and reference. The whole text is kept as well, because a record is
// split again from it in both passes.
struct ParameterEntry {
    CString text;
    int32_t kind = 0;
    int32_t type = 0;
    int32_t byReference = 0;
    int32_t size = 0;
    CString value;
};

ParameterEntry ReadEntry(CMyFormDlg& page, const CommandArgs& args, const CString& text)
{
    const std::vector<CString> parts = SplitPlain(text, kPartSeparator);
    ParameterEntry entry;
    entry.text = text;
    entry.kind = StringToInt(EvaluateNumericField(page, FieldAt(parts, 0), args.context));
    // Behind the kind, a record entry holds its fields, which the record functions take from the
    // text themselves. Its type, size and value therefore stay at their defaults here.
    if (entry.kind != kDllRecordKind) {
        entry.type = StringToInt(EvaluateNumericField(page, FieldAt(parts, 1), args.context));
        entry.byReference = StringToInt(EvaluateNumericField(page, FieldAt(parts, 2), args.context));
        entry.size = StringToInt(EvaluateNumericField(page, FieldAt(parts, 3), args.context));
        // Left unevaluated because it serves twice: as the expression that gives the argument, and
        // after the call as the reference to fill.
        entry.value = FieldAt(parts, 4);
    }
    return entry;
}

}  // namespace

int32_t DllSlotNumber(CMyFormDlg& page, const CommandArgs& args, const CString& reference)
{
    const CString inner = ExtractBetween(u"DLL(", reference, u")", true);
    const int32_t number = StringToInt(EvaluateNumericField(page, inner, args.context));
    // Cuts to 16 bits and then reads the sign: 65537 becomes slot 1, while 40000 becomes -25536
    // and fails the slot test.
    return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF));
}

int32_t CmdLoadDll(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || StateOf(*page) == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t slot = DllSlotNumber(*page, args, FieldAt(fields, 0));
    const CString name = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    if (!IsSlot(slot)) {
        Fail(args, kInvalidSlot, InvalidSlotMessage(slot), u"1.798");
        return 0;
    }
    // A reference into the application state, so the assignments below change the slot itself.
    platform::ModuleHandle& held = StateOf(*page)->userLibraries[static_cast<size_t>(slot - 1)];
    // A slot that already holds a library gives it back before taking the new one.
    if (held != nullptr) {
        platform::FreeLibrary(held);
        held = nullptr;
    }
    held = platform::LoadLibrary(name);
    if (held == nullptr) {
        // The slot is empty at this point: a library it held before was given back ahead of the
        // load, and a failed load does not bring it back.
        Fail(args, kLoadFailed, u"Error Loading DLL!\r\n" + GetLastErrorText(), u"1.799");
        return 0;
    }
    Succeed(args);
    return 1;
}

int32_t CmdUnloadDll(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || StateOf(*page) == nullptr)
        return 0;
    const int32_t slot = DllSlotNumber(*page, args, args.parameters);
    if (!IsSlot(slot)) {
        Fail(args, kInvalidSlot, InvalidSlotMessage(slot), u"1.800");
        return 0;
    }
    platform::ModuleHandle& held = StateOf(*page)->userLibraries[static_cast<size_t>(slot - 1)];
    const bool freed = platform::FreeLibrary(held);
    // The slot is emptied whether or not the platform freed the library, so a later call through
    // it reports that no library is loaded.
    held = nullptr;
    if (!freed) {
        Fail(args, kFreeFailed, u"Error Unlading DLL!\r\n" + GetLastErrorText(), u"1.801");
        return 0;
    }
    Succeed(args);
    return 1;
}

int32_t CmdCallDllFunction(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || StateOf(*page) == nullptr)
        return 0;
    CMyFormDlg& form = *page;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // Kept as written: when it is not empty it chooses a slot, and the library name in the next
    // field is evaluated but not used.
    const CString reference = FieldAt(fields, 0);
    const CString libraryName = EvaluateTextField(form, FieldAt(fields, 1), args.context);
    const CString functionName = EvaluateTextField(form, FieldAt(fields, 2), args.context);
    EvaluateNumericField(form, FieldAt(fields, 3), args.context);  // not used
    const int32_t resultType = StringToInt(EvaluateNumericField(form, FieldAt(fields, 4), args.context));
    const int32_t resultForm = StringToInt(EvaluateNumericField(form, FieldAt(fields, 5), args.context));
    // The target and the parameter list stay raw. The target is a reference to assign to, and the
    // list is split into entries before the parts of each are evaluated.
    const CString target = FieldAt(fields, 6);
    const CString parameterList = FieldAt(fields, 7);
    EvaluateNumericField(form, FieldAt(fields, 8), args.context);  // the call is the same whatever it holds
    const int32_t packing = StringToInt(EvaluateNumericField(form, FieldAt(fields, 9), args.context));

    // The parameter entries up to the first empty one.
    std::vector<CString> entryTexts;
    for (const CString& text : SplitPlain(parameterList, kItemSeparator)) {
        if (text.IsEmpty())
            break;
        entryTexts.push_back(text);
    }

    // Declared before the call's memory, so on every return the memory with its device contexts
    // goes first and the library is freed after it.
    CallLibrary callLibrary;
    platform::ModuleHandle library = nullptr;
    if (!reference.IsEmpty()) {
        const int32_t slot = DllSlotNumber(form, args, reference);
        if (!IsSlot(slot)) {
            Fail(args, kInvalidSlot, InvalidSlotMessage(slot), u"1.802");
            return 0;
        }
        // A slot's library is not handed to the holder, so it stays loaded when the call ends.
        library = StateOf(form)->userLibraries[static_cast<size_t>(slot - 1)];
        if (library == nullptr) {
            Fail(args, kNotLoaded, u"DLL not loaded!\r\nID: " + IntToString(slot), u"1.803");
            return 0;
        }
    }
    // The call has room for twenty arguments: a longer list is refused before anything
    // is loaded, called or written.
    if (entryTexts.size() > static_cast<size_t>(kMaxDllArguments)) {
        // differs: library-call-arguments-refused
        Fail(args, kInvalidSlot,
             u"Too many parameters!\r\nCount: " + IntToString(static_cast<int32_t>(entryTexts.size())), u"1.802");
        return 0;
    }
    // Still null only when no slot was named, because the slot branch returns on an empty slot.
    if (library == nullptr) {
        library = platform::LoadLibrary(libraryName);
        if (library == nullptr) {
            Fail(args, kLoadFailed, u"Error Loading DLL!\r\n" + GetLastErrorText(), u"1.804");
            return 0;
        }
        callLibrary.Hold(library);
    }

    // Must live until the write-back is done: the argument words hold addresses into its blocks,
    // and the values the function changed are read from there.
    DllCallMemory memory;
    std::array<DllArgumentWord, kMaxDllArguments> words{};
    std::vector<ParameterEntry> entries;
    for (size_t index = 0; index < entryTexts.size(); ++index) {
        ParameterEntry entry = ReadEntry(form, args, entryTexts[index]);
        DllArgumentWord& word = words[index];
        if (entry.kind == kDllRecordKind) {
            // A record travels as the address of its buffer, so it takes one argument word however
            // many fields it has.
            MarshalDllRecord(form, args, word, entry.text, packing, memory);
        } else {
            word.type = DllArgumentType(entry.type, entry.byReference);
            if (!MarshalDllParameter(form, args, word.bytes, entry.type, entry.byReference, entry.size, entry.value,
                                     memory, true)) {
                // Nothing has been called or written; what was built is given back.
                // differs: library-call-arguments-refused
                Fail(args, kInvalidSlot,
                     u"Invalid parameter!\r\nParameter: " + IntToString(static_cast<int32_t>(index + 1)), u"1.802");
                // Leaving here runs the destructors of the memory and the holder, which release
                // the device contexts taken so far and free a library loaded for this call.
                return 0;
            }
        }
        entries.push_back(std::move(entry));
    }
    const int count = static_cast<int>(entries.size());

    bool failed = false;
    // The name is kept in a variable of its own because the lookup gets a pointer into it.
    const std::string exportName = functionName.ToUtf8();
    void* function = platform::GetProcAddress(library, exportName.c_str());
    // A missing export does not return at once: the write-back, the release of the device contexts
    // and the free of the library below still run, and the flag turns the outcome into a failure.
    if (function == nullptr) {
        Fail(args, kNoSuchExport, u"Error loading function from dll!\r\n" + GetLastErrorText(), ExportLocation(count).GetString());
        failed = true;
    } else {
        std::vector<platform::NativeValue> arguments;
        for (int index = 0; index < count; ++index) {
            const DllArgumentWord& word = words[static_cast<size_t>(index)];
            platform::NativeValue argument;
            argument.type = word.type;
            // The same eight bytes are offered in every representation, and the type set above
            // says which one the call takes. This spares a choice by type here: a float argument
            // has its bits in the low part of the word, a pointer fills the whole.
            std::memcpy(&argument.integer, word.bytes, sizeof argument.integer);
            std::memcpy(&argument.real, word.bytes, sizeof argument.real);
            std::memcpy(&argument.pointer, word.bytes, sizeof argument.pointer);
            arguments.push_back(argument);
        }
        platform::NativeValue result;
        platform::CallNative(function, arguments, ResultType(resultType, resultForm), result);
        CString text;
        // An empty target means that the result is not wanted. A result without a known value,
        // such as type code 0 by value, leaves the target untouched too.
        if (!target.IsEmpty() && ResultText(resultType, resultForm, result, text)) {
            const bool isText = resultType == kDllCharText || resultType == kDllByteText || resultType == kDllWideText;
            // Runs before the write-back of the parameters, so a parameter that names the same
            // reference is assigned after the result.
            AssignToReference(form, target, text, true, isText, args.context);
        }
    }

    // Write-back, also when the function was not found.
    for (int index = 0; index < count; ++index) {
        const ParameterEntry& entry = entries[static_cast<size_t>(index)];
        const DllArgumentWord& word = words[static_cast<size_t>(index)];
        if (entry.kind == kDllRecordKind)
            UnmarshalDllRecord(form, args, word, entry.text, packing, memory);
        else
            UnmarshalDllParameter(form, args, word.bytes, entry.type, entry.byReference, entry.size, entry.value,
                                  false, memory);
    }
    // Done by hand so that the contexts are given back before the library is freed; the destructor
    // would come after that.
    memory.ReleaseDeviceContexts();

    // Comes after the result and the write-back, because an address handed back by the function
    // may point into the library's own data, which is gone once it is unloaded.
    if (!callLibrary.Free()) {
        // The values are already stored at this point, but a library that cannot be freed still
        // makes the command fail.
        Fail(args, kFreeFailed, u"Error Unloading DLL!\r\n" + GetLastErrorText(), u"1.826");
        failed = true;
    }
    if (!failed)
        Succeed(args);
    return failed ? 0 : 1;
}
