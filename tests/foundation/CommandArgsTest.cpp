// Command arguments, the executor's block list, the scan result queue and recognizer
// word entries.
#include "foundation/CommandArgs.h"
#include "foundation/PointerList.h"
#include "foundation/RecognizerWordEntry.h"
#include "foundation/ScanResultQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Checks the copy, list, queue and word-entry types through their public results. The list and
// queue tests are each one long scenario: a step relies on the state left by the steps before it,
// so inserting or reordering calls changes the later expectations. Two small helpers turn the
// calls with output parameters into values that can be compared directly. The queue is also
// checked for its memory layout, apart from its behaviour.
TEST(CommandArgs, CopiesOutliveTheOriginal)
{
    const CommandArgs empty;
    EXPECT_TRUE(empty.parameters.IsEmpty());
    EXPECT_EQ(empty.actionId, 0);
    EXPECT_EQ(empty.context, nullptr);

    // Held on the heap so that reset() destroys it before the copy is read; a copy that still
    // leaned on the original's text would show up here.
    auto original = std::make_unique<CommandArgs>();
    original->actionId = 17;
    original->parameters = u"a\u0002b";
    const CommandArgs copy = *original;
    original.reset();
    EXPECT_EQ(copy.actionId, 17);
    EXPECT_EQ(copy.parameters, CString(u"a\u0002b"));
}

// Reads from index 0 until GetAt reports false, so it ends only because GetAt fails past the last
// item. Each stored pointer must point to a char.
std::vector<char> Items(const PointerList& list)
{
    std::vector<char> items;
    void* item = nullptr;
    for (int i = 0; list.GetAt(i, item); ++i)
        items.push_back(*static_cast<char*>(item));
    return items;
}

TEST(PointerList, PushReadAndRemove)
{
    char a = 'a', b = 'b', c = 'c', d = 'd';
    PointerList list;
    void* item = &d;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.RemoveAt(0, item));
    EXPECT_EQ(item, &d);   // left unchanged

    // Each push lands at index 0, so pushing a, b, c reads back as c, b, a.
    list.PushFront(&a);
    list.PushFront(&b);
    list.PushFront(&c);
    EXPECT_EQ(Items(list), (std::vector<char>{'c', 'b', 'a'}));
    ASSERT_TRUE(list.GetAt(0, item));
    EXPECT_EQ(item, &c);
    ASSERT_TRUE(list.GetAt(2, item));
    EXPECT_EQ(item, &a);
    item = nullptr;
    EXPECT_FALSE(list.GetAt(3, item));
    EXPECT_FALSE(list.GetAt(-1, item));
    EXPECT_EQ(item, nullptr);

    ASSERT_TRUE(list.RemoveAt(2, item));   // the tail
    EXPECT_EQ(item, &a);
    list.PushFront(&d);
    EXPECT_EQ(Items(list), (std::vector<char>{'d', 'c', 'b'}));
    ASSERT_TRUE(list.RemoveAt(1, item));   // the middle
    EXPECT_EQ(item, &c);
    EXPECT_EQ(Items(list), (std::vector<char>{'d', 'b'}));
    ASSERT_TRUE(list.RemoveAt(0, item));   // the head
    EXPECT_EQ(item, &d);
    ASSERT_TRUE(list.RemoveAt(0, item));   // the last one
    EXPECT_EQ(item, &b);
    EXPECT_TRUE(list.IsEmpty());
    // The emptied list works again from scratch (head and tail were reset).
    list.PushFront(&a);
    // The list is now b, a, so index 1 is the tail again.
    list.PushFront(&b);
    ASSERT_TRUE(list.RemoveAt(1, item));
    EXPECT_EQ(item, &a);
    EXPECT_EQ(Items(list), (std::vector<char>{'b'}));
}

struct Popped {
    bool taken;
    CString text;
    int code;
};

Popped Pop(ScanResultQueue& queue, std::uintptr_t key, bool testKey)
{
    // Starts from values no test queues, so a failed Pop that left its outputs untouched would be
    // noticed. RemoveAt of the pointer list differs: it leaves the item as it was.
    Popped result{false, u"stale", 99};
    result.taken = queue.Pop(result.text, result.code, key, testKey);
    return result;
}

TEST(ScanResultQueue, PopInOrderAndByKey)
{
    ScanResultQueue queue;
    EXPECT_FALSE(Pop(queue, 0, false).taken);
    EXPECT_EQ(Pop(queue, 0, false).text, CString());
    EXPECT_EQ(Pop(queue, 0, false).code, 0);

    queue.Append(1, u"one", 11);
    queue.Append(2, u"two", 12);
    queue.Append(3, u"three", 13);
    Popped p = Pop(queue, 2, true);
    EXPECT_TRUE(p.taken);
    EXPECT_EQ(p.text, CString(u"two"));
    EXPECT_EQ(p.code, 12);
    // The entry keyed 1 was discarded, the one keyed 3 stays.
    p = Pop(queue, 0, false);
    // With testKey false the key 0 is ignored and the front entry is taken, although its key is 3.
    EXPECT_EQ(p.text, CString(u"three"));
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);

    queue.Append(1, u"one", 11);
    queue.Append(2, u"two", 12);
    // No entry has key 9, so the search discards both entries: the call fails and still empties
    // the queue.
    p = Pop(queue, 9, true);
    EXPECT_FALSE(p.taken);
    EXPECT_EQ(p.text, CString());
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);
    // Appending after the queue ran empty links from a clean state.
    queue.Append(4, u"four", 14);
    EXPECT_EQ(queue.first, queue.last);
    queue.Append(5, u"five", 15);
    queue.Clear();
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_FALSE(Pop(queue, 0, false).taken);
}

// The offsets a scanner library writes: the table pointer, first and last entry, then the
// lock; an entry's key, text, code and next entry.
TEST(ScanResultQueue, TheSharedLayoutKeepsItsOffsets)
{
    ScanResultQueue queue;
    // Measured on a live object, since offsetof is not guaranteed for a class with a table
    // pointer.
    const auto offset = [&](const void* field) {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&queue);
    };
    EXPECT_EQ(offset(&queue.first), 8);
    EXPECT_EQ(offset(&queue.last), 16);
    EXPECT_EQ(offset(&queue.lock), 24);
    EXPECT_EQ(offsetof(ScanResultEntry, text), 8u);
    // The text fills bytes 8 to 39, so a change in the size of CString would move code and next.
    EXPECT_EQ(offsetof(ScanResultEntry, code), 40u);
    EXPECT_EQ(offsetof(ScanResultEntry, next), 48u);
    EXPECT_EQ(sizeof(ScanResultEntry), 56u);
}

TEST(RecognizerWordEntry, ValuesOfTheVoiceCommands)
{
    const RecognizerWordEntry entry = MakeRecognizerWord(u"yes");
    EXPECT_EQ(entry.word, CString(u"yes"));
    EXPECT_EQ(entry.firstNumber, 1);
    EXPECT_EQ(entry.secondNumber, 0);
    EXPECT_EQ(entry.firstText, CString(u"0"));
    EXPECT_EQ(entry.secondText, CString(u"0"));
    EXPECT_EQ(entry.furtherNumbers[2], 0);
    auto words = MakeRecognizerWordArray(3);
    // Array entries start with empty texts, unlike the "0" that MakeRecognizerWord fills in.
    EXPECT_TRUE(words[2].word.IsEmpty());
    EXPECT_TRUE(words[2].firstText.IsEmpty());
}

}  // namespace
