// A JSON document held compactly for the imports: the UTF-8 text itself and one eight-byte
// entry per value and member name, in document order, instead of the library's tree of
// values (some 200 bytes each). It accepts exactly the texts jansson's json_loads accepts
// with the same flags, and answers what the import asks of a value (its kind, members by
// name, array elements, the value as text, objects and arrays as compact JSON) as the
// library's values would. A text it refuses gets the library's own error: jansson reads
// a copy of it in which every finished value before the fault is blanked out, so the
// error (line, column, message) is the library's and the tree it builds stays small.
#pragma once

#include "foundation/TextEscapes.h"
#include "platform/CString.h"

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class JsonTape {
public:
    // A value of the document: an index into its entries.
    using Node = uint32_t;
    static constexpr Node kNone = UINT32_MAX;

    JsonTape() = default;
    JsonTape(const JsonTape&) = delete;
    JsonTape& operator=(const JsonTape&) = delete;

    // Parses the text (up to its first zero byte) with jansson's decoding flags (0: an
    // object or array at the top; JSON_DECODE_ANY: any value). A text of more values than
    // maxValues (counted as CountJsonValues counts them) is refused unparsed; without a
    // bound, the settings'. On failure the error says why, as json_loads would.
    JsonLoad Load(std::string utf8, size_t flags, json_error_t* error);
    JsonLoad Load(std::string utf8, size_t flags, json_error_t* error, int64_t maxValues);

    // The top value, kNone when nothing was loaded.
    Node Root() const { return m_count > 0 ? 0 : kNone; }
    JsonValueKind Kind(Node node) const;
    bool IsArray(Node node) const { return node != kNone && ByteAt(node) == '['; }
    bool IsObject(Node node) const { return node != kNone && ByteAt(node) == '{'; }

    // The elements of an array (or members' names and values of an object, alternately)
    // in order: the first, then each next one; kNone past the last.
    Node FirstChild(Node container) const;
    Node NextSibling(Node container, Node child) const;
    // Element n of an array, kNone when there is none.
    Node Element(Node array, size_t n) const;
    // The value of the member of that name (json_object_get: the name up to a zero byte;
    // of names given twice, the later value); kNone when none or no object.
    Node Member(Node object, std::string_view name) const;

    // The value as JsonValueToText gives it.
    CString Text(Node node, JsonValueKind* kind) const;
    // The value as json_dumps writes it with JSON_ENCODE_ANY (", " and ": " between items).
    void Dump(Node node, std::string& out) const;

private:
    struct Entry {
        uint32_t offset;  // where the value (or member name) starts in the text
        uint32_t end;     // containers: the entry after the last one inside
    };
    static constexpr size_t kBlockBits = 14;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;

    char ByteAt(Node node) const { return m_text[At(node).offset]; }
    const Entry& At(Node node) const { return m_blocks[node >> kBlockBits][node & (kBlockSize - 1)]; }
    Entry& At(Node node) { return m_blocks[node >> kBlockBits][node & (kBlockSize - 1)]; }
    Node Append(uint32_t offset);
    Node End(Node node) const;
    // A string's bytes decoded (escapes resolved).
    std::string_view StringBytes(Node node, std::string& scratch) const;
    std::string_view TokenText(Node node) const;
    size_t ValueEnd(Node node) const;
    // The parse; false with the offset it stopped at and the containers left open.
    bool Parse(size_t flags, std::vector<Node>& open);
    void ReportError(size_t flags, const std::vector<Node>& open, json_error_t* error) const;
    // Of each name of a large object, its entries sorted by name and then by place.
    const std::vector<Node>& NameIndex(Node object) const;
    void DumpObject(Node object, std::string& out) const;

    std::string m_text;
    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    uint32_t m_count = 0;
    mutable std::unordered_map<Node, std::vector<Node>> m_nameIndexes;
};
