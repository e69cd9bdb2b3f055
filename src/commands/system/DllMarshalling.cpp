// Parameter entries of a native call turned into argument words, cells and record
// buffers, and read back into the project's references after the call. Every value is
// written and read byte by byte, least significant first, because a record field may sit
// at any address. All memory belongs to the call's DllCallMemory.
#include "commands/system/DllMarshalling.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMySignature.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/SaveDrawing.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace command_support;

namespace {

constexpr char16_t kRecordItemSeparator = u'\x07';
constexpr int32_t kDrawControlType = 7;
// differs: library-addresses-host-sized
constexpr size_t kPointerSize = sizeof(void*);

bool IsText(int32_t type)
{
    return type == kDllCharText || type == kDllByteText || type == kDllWideText;
}

bool IsHandle(int32_t type)
{
    return type == kDllWindow || type == kDllWindowAlt || type == kDllDeviceContext;
}

void WriteBytes(unsigned char* destination, uint64_t value, size_t count)
{
    for (size_t index = 0; index < count; ++index)
        destination[index] = static_cast<unsigned char>(value >> (8 * index));
}

uint64_t ReadBytes(const unsigned char* source, size_t count)
{
    uint64_t value = 0;
    for (size_t index = 0; index < count; ++index)
        value |= static_cast<uint64_t>(source[index]) << (8 * index);
    return value;
}

int32_t Number(CMyFormDlg& page, const CommandArgs& args, const CString& expression)
{
    return StringToInt(EvaluateNumericField(page, expression, args.context));
}

// A 64-bit handle value from a text: blanks, an optional sign and decimal digits.
uint64_t HandleNumber(const CString& text)
{
    return static_cast<uint64_t>(std::strtoll(text.ToUtf8().c_str(), nullptr, 10));
}

ui::HWND WindowOf(ControlBase* control)
{
    ui::Window* window = control != nullptr ? control->GetWindow() : nullptr;
    return window != nullptr ? window->GetSafeHwnd() : ui::HWND();
}

// The control id of an "HCTRL(" id ")" text, not evaluated.
int32_t ControlIdOf(const CString& text)
{
    return StringToInt(ExtractBetween(u"HCTRL(", text, u")", true));
}

// Codes 13 and 14: the page, a control of the page (also inside Looper items) or a number.
uint64_t WindowHandle(CMyFormDlg& page, const CommandArgs& args, const CString& text)
{
    if (text.Left(5) == u"HFORM")
        return page.GetSafeHwnd().Value();
    if (text.Left(5) == u"HCTRL") {
        // Looked up where the page's controls live (the page's thread, for a set's list).
        uint64_t handle = 0;
        page.WithControls([&] {
            ControlContainer* controls = page.Controls();
            handle = controls != nullptr ? WindowOf(controls->FindControlById(ControlIdOf(text))).Value() : 0;
        });
        return handle;
    }
    return HandleNumber(EvaluateTextField(page, text, args.context));
}

// Code 15: a device context of the page's window, the drawing surface of one of the
// page's own Draw controls, a device context of another control's window, or a number.
// Contexts taken from a window are given back after the call.
uint64_t DeviceContextHandle(CMyFormDlg& page, const CommandArgs& args, const CString& text, DllCallMemory& memory)
{
    auto windowContext = [&memory](ui::HWND window) -> uint64_t {
        if (!window)
            return 0;
        ui::HDC context = ui::GetDC(window);
        if (context != nullptr)
            memory.KeepDeviceContext(window, context);
        return reinterpret_cast<uintptr_t>(context);
    };
    if (text.Left(5) == u"HFORM")
        return windowContext(page.GetSafeHwnd());
    if (text.Left(5) == u"HCTRL") {
        // Looked up where the page's controls live (the page's thread, for a set's list).
        const int32_t id = ControlIdOf(text);
        bool drawControl = false;
        uint64_t canvas = 0;
        ui::HWND window;
        page.WithControls([&] {
            ControlContainer* controls = page.Controls();
            if (controls == nullptr)
                return;
            for (ControlBase* control : controls->OwnControlsWithId(id)) {
                if (control->type != kDrawControlType)
                    continue;
                auto* drawing = dynamic_cast<DrawingCanvas*>(control);
                drawControl = true;
                canvas = drawing != nullptr ? reinterpret_cast<uintptr_t>(drawing->CanvasDc()) : 0;
                return;
            }
            window = WindowOf(controls->FindControlById(id));
        });
        return drawControl ? canvas : windowContext(window);
    }
    return HandleNumber(EvaluateTextField(page, text, args.context));
}

// The bytes a text of code 7 or 8 writes: each unit's low byte.
void WriteNarrow(unsigned char* destination, const CString& text, int count)
{
    for (int index = 0; index < count; ++index)
        destination[index] = static_cast<unsigned char>(text[index] & 0xFF);
    destination[count] = 0;
}

void WriteWide(unsigned char* destination, const CString& text, int count)
{
    for (int index = 0; index < count; ++index)
        WriteBytes(destination + 2 * index, static_cast<uint16_t>(text[index]), 2);
    WriteBytes(destination + 2 * count, 0, 2);
}

// The value of a non-text, non-handle code written at the destination.
void WriteScalar(unsigned char* destination, int32_t type, const CString& text)
{
    switch (type) {
    case kDllNoValue: break;
    case kDllBoolean: destination[0] = StringToInt(text) != 0 ? 1 : 0; break;
    case kDllUInt32:
    case kDllUInt32Alt: WriteBytes(destination, StringToUInt(text), 4); break;
    case kDllUInt16: WriteBytes(destination, StringToUInt(text), 2); break;
    case kDllInt16: WriteBytes(destination, static_cast<uint32_t>(StringToInt(text)), 2); break;
    case kDllFloat: {
        const float value = static_cast<float>(StringToDouble(text));
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        WriteBytes(destination, bits, 4);
        break;
    }
    default: WriteBytes(destination, static_cast<uint32_t>(StringToInt(text)), 4); break;
    }
}

// The bytes of a cell of the type.
size_t CellSize(int32_t type, int32_t size, int length)
{
    switch (type) {
    case kDllBoolean: return 1;
    case kDllInt16:
    case kDllUInt16: return 2;
    case kDllCharText:
    case kDllByteText: return static_cast<size_t>(std::max(size, length + 1));
    case kDllWideText: return 2 * static_cast<size_t>(std::max(size, length + 1));
    case kDllWindow:
    case kDllWindowAlt:
    case kDllDeviceContext: return kPointerSize;
    default: return 4;
    }
}

// Alignment and room of a record field.
void FieldPlace(int32_t type, int32_t byReference, int32_t size, size_t& alignment, size_t& room)
{
    if (type == kDllNoValue) {
        alignment = 1;
        room = 0;
    } else if (byReference == 1 || IsHandle(type)) {
        alignment = kPointerSize;
        room = kPointerSize;
    } else if (type == kDllBoolean) {
        alignment = 1;
        room = 1;
    } else if (type == kDllInt16 || type == kDllUInt16) {
        alignment = 2;
        room = 2;
    } else if (type == kDllCharText || type == kDllByteText) {
        alignment = 1;
        room = static_cast<size_t>(size < 1 ? 1 : size);
    } else if (type == kDllWideText) {
        alignment = 2;
        room = 2 * static_cast<size_t>(size < 1 ? 1 : size);
    } else {
        alignment = 4;
        room = 4;
    }
}

// Up to `limit` bytes before the first zero byte.
int NarrowLength(const unsigned char* bytes, size_t limit)
{
    const void* zero = std::memchr(bytes, 0, limit);
    return static_cast<int>(zero != nullptr ? static_cast<const unsigned char*>(zero) - bytes : limit);
}

CString WideText(const unsigned char* bytes, int count)
{
    std::u16string units;
    for (int index = 0; index < count; ++index)
        units += static_cast<char16_t>(ReadBytes(bytes + 2 * index, 2));
    return WideBufferToString(units.data(), count);
}

int WideLength(const unsigned char* bytes, size_t limitUnits)
{
    for (size_t index = 0; index < limitUnits; ++index)
        if (ReadBytes(bytes + 2 * index, 2) == 0)
            return static_cast<int>(index);
    return static_cast<int>(limitUnits);
}

// The text of a value read back; `cell` says whether it comes from a cell of `room`
// bytes or from a by-value record field.
CString ReadBackText(const unsigned char* source, int32_t type, int32_t size, bool cell, size_t room)
{
    switch (type) {
    case kDllBoolean: return UIntToString(source[0]);
    case kDllUInt32:
    case kDllUInt32Alt: return UIntToString(static_cast<uint32_t>(ReadBytes(source, 4)));
    case kDllInt16: return IntToString(static_cast<int16_t>(ReadBytes(source, 2)));
    case kDllUInt16: return UIntToString(static_cast<uint16_t>(ReadBytes(source, 2)));
    case kDllFloat: {
        const uint32_t bits = static_cast<uint32_t>(ReadBytes(source, 4));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return FormatNumber(static_cast<double>(value), 21, 9, false);
    }
    case kDllCharText:
    case kDllByteText: {
        const bool codePage = type == kDllCharText;
        if (size >= 1) {
            const char* bytes = reinterpret_cast<const char*>(source);
            return codePage ? MultiByteToStringSigned(bytes, size, 0) : MultiByteToString(bytes, size, 0);
        }
        if (!cell)
            return CharToString(source[0], codePage);
        const int length = NarrowLength(source, room);
        if (length == 0)
            return {};
        return MultiByteToString(reinterpret_cast<const char*>(source), length, codePage ? 1 : 0);
    }
    case kDllWideText:
        if (size >= 1)
            return WideText(source, size);
        if (!cell)
            return WideText(source, 1);
        return WideText(source, WideLength(source, room / 2));
    case kDllWindow:
    case kDllWindowAlt:
    case kDllDeviceContext: return Int64ToString(static_cast<int64_t>(ReadBytes(source, kPointerSize)));
    default: return IntToString(static_cast<int32_t>(ReadBytes(source, 4)));
    }
}

}  // namespace

DllCallMemory::~DllCallMemory()
{
    ReleaseDeviceContexts();
}

unsigned char* DllCallMemory::Allocate(size_t size)
{
    size = std::max<size_t>(size, 1);
    Block block{std::make_unique<unsigned char[]>(size), size};  // value-initialised: zeroed
    unsigned char* address = block.bytes.get();
    m_blocks.push_back(std::move(block));
    return address;
}

size_t DllCallMemory::SizeOf(const void* address) const
{
    for (const Block& block : m_blocks)
        if (block.bytes.get() == address)
            return block.size;
    return 0;
}

void DllCallMemory::KeepDeviceContext(ui::HWND window, ui::HDC context)
{
    m_deviceContexts.emplace_back(window, context);
}

void DllCallMemory::ReleaseDeviceContexts()
{
    for (const auto& [window, context] : m_deviceContexts)
        ui::ReleaseDC(window, context);
    m_deviceContexts.clear();
}

platform::NativeType DllArgumentType(int32_t type, int32_t byReference)
{
    if (type == kDllNoValue)
        return platform::NativeType::Int32;
    if (byReference == 1 || IsHandle(type))
        return platform::NativeType::Pointer;
    return type == kDllFloat ? platform::NativeType::Float : platform::NativeType::Int32;
}

std::vector<DllRecordField> DllRecordLayout(CMyFormDlg& page, const CommandArgs& args, const CString& entry,
                                            int32_t packing, size_t& extent)
{
    const std::vector<CString> parts = SplitPlain(entry, kPartSeparator);
    const std::vector<CString> types = SplitPlain(FieldAt(parts, 1), kRecordItemSeparator);
    const std::vector<CString> flags = SplitPlain(FieldAt(parts, 2), kRecordItemSeparator);
    const std::vector<CString> sizes = SplitPlain(FieldAt(parts, 3), kRecordItemSeparator);
    const std::vector<CString> values = SplitPlain(FieldAt(parts, 4), kRecordItemSeparator);
    const size_t count = static_cast<size_t>(FieldAt(parts, 1).Remove(kRecordItemSeparator)) + 1;
    std::vector<DllRecordField> fields;
    size_t offset = 0;
    for (size_t index = 0; index < count; ++index) {
        DllRecordField field;
        field.type = Number(page, args, FieldAt(types, index));
        field.byReference = Number(page, args, FieldAt(flags, index));
        field.size = Number(page, args, FieldAt(sizes, index));
        field.value = FieldAt(values, index);
        size_t alignment = 1;
        size_t room = 0;
        FieldPlace(field.type, field.byReference, field.size, alignment, room);
        if (packing != 1)
            offset = (offset + alignment - 1) / alignment * alignment;
        field.offset = offset;
        offset += room;
        fields.push_back(std::move(field));
    }
    extent = offset;
    return fields;
}

bool MarshalDllParameter(CMyFormDlg& page, const CommandArgs& args, unsigned char* destination, int32_t type,
                         int32_t byReference, int32_t size, const CString& value, DllCallMemory& memory, bool word)
{
    const bool byValue = byReference != 1;
    // An inline text runs past an argument word when its size is larger than the word.
    if (word && byValue && size >= 1 &&
        (((type == kDllCharText || type == kDllByteText) && size > 4) || (type == kDllWideText && size > 2)))
        return false;
    uint64_t handle = 0;
    CString text;
    if (type == kDllWindow || type == kDllWindowAlt)
        handle = WindowHandle(page, args, value);
    else if (type == kDllDeviceContext)
        handle = DeviceContextHandle(page, args, value, memory);
    else
        text = EvaluateTextField(page, value, args.context);
    // A value without a type is evaluated as every other value is, and passes nothing.
    if (type == kDllNoValue)
        return true;
    const int length = text.GetLength();
    unsigned char* target = destination;
    if (!byValue) {
        target = memory.Allocate(CellSize(type, size, length));
        WriteBytes(destination, reinterpret_cast<uintptr_t>(target), kPointerSize);
    }
    if (IsHandle(type)) {
        WriteBytes(target, handle, kPointerSize);
    } else if (type == kDllCharText || type == kDllByteText) {
        if (!byValue)
            WriteNarrow(target, text, length);
        else if (size < 1)
            target[0] = length > 0 ? static_cast<unsigned char>(text[0] & 0xFF) : 0;
        else
            WriteNarrow(target, text, std::min(length, size - 1));
    } else if (type == kDllWideText) {
        if (!byValue)
            WriteWide(target, text, length);
        else if (size < 1)
            WriteBytes(target, length > 0 ? static_cast<uint16_t>(text[0]) : 0, 2);
        else
            WriteWide(target, text, std::min(length, size - 1));
    } else {
        WriteScalar(target, type, text);
    }
    return true;
}

void MarshalDllRecord(CMyFormDlg& page, const CommandArgs& args, DllArgumentWord& word, const CString& entry,
                      int32_t packing, DllCallMemory& memory)
{
    size_t extent = 0;
    const std::vector<DllRecordField> fields = DllRecordLayout(page, args, entry, packing, extent);
    unsigned char* buffer = memory.Allocate(extent);
    word.type = platform::NativeType::Pointer;
    WriteBytes(word.bytes, reinterpret_cast<uintptr_t>(buffer), kPointerSize);
    for (const DllRecordField& field : fields)
        MarshalDllParameter(page, args, buffer + field.offset, field.type, field.byReference, field.size,
                            field.value, memory, false);
}

void UnmarshalDllParameter(CMyFormDlg& page, const CommandArgs& args, const unsigned char* source, int32_t type,
                           int32_t byReference, int32_t size, const CString& reference, bool readBack,
                           const DllCallMemory& memory)
{
    if (type == kDllNoValue)
        return;
    CString value;
    if (byReference == 1) {
        // differs: library-read-back-own-cells
        // Only a cell of this call is read: a record field that the function pointed
        // elsewhere has no cell of ours behind it.
        const auto* cell = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(ReadBytes(source, kPointerSize)));
        const size_t room = memory.SizeOf(cell);
        if (room == 0)
            return;
        value = ReadBackText(cell, type, size, true, room);
    } else if (readBack) {
        value = ReadBackText(source, type, size, false, 0);
    } else {
        return;
    }
    AssignToReference(page, reference, value, true, IsText(type), args.context);
}

void UnmarshalDllRecord(CMyFormDlg& page, const CommandArgs& args, const DllArgumentWord& word,
                        const CString& entry, int32_t packing, const DllCallMemory& memory)
{
    const auto* buffer = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(ReadBytes(word.bytes, kPointerSize)));
    const size_t room = memory.SizeOf(buffer);
    if (buffer == nullptr || room == 0)
        return;
    size_t extent = 0;
    const std::vector<DllRecordField> fields = DllRecordLayout(page, args, entry, packing, extent);
    for (const DllRecordField& field : fields) {
        // The fields are laid out again from the entry; one that would lie past the
        // buffer marshalled for it (the layout came out larger) is not read.
        size_t alignment = 1;
        size_t fieldRoom = 0;
        FieldPlace(field.type, field.byReference, field.size, alignment, fieldRoom);
        if (field.offset + fieldRoom > room)
            continue;
        UnmarshalDllParameter(page, args, buffer + field.offset, field.type, field.byReference, field.size,
                              field.value, true, memory);
    }
}
