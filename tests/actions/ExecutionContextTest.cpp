// The execution context: fresh TVAR slots, refused indexes, the project of its prefix and
// the values that expressions read through it.
#include "actions/ExecutionContext.h"

#include <gtest/gtest.h>

// Fixes the starting state that the other tests build on: each slot reads as empty text with the
// text flag, and the record pointers stay null until AttachRecords is called.
TEST(ExecutionContextTest, NewContextHasEmptyTextSlotsAndNothingAttached)
{
    ExecutionContext context;
    for (int index = 0; index < kTemporaryVariableCount; ++index) {
        EXPECT_EQ(context.GetTemporary(index), u"") << index;
        EXPECT_EQ(context.GetTemporaryType(index), kVariableText) << index;
    }
    EXPECT_EQ(context.GetErrorRecord(), nullptr);
    EXPECT_EQ(context.GetRecordCount(), nullptr);
    EXPECT_EQ(context.GetPopupResult(), nullptr);
    EXPECT_EQ(context.GetProjectPrefix(), u"");
    // A context constructed directly has no global table. MakeExecutionContext supplies one even
    // for an empty prefix, as the prefix test below shows.
    EXPECT_EQ(context.GetGlobalVariables(), nullptr);
}

TEST(ExecutionContextTest, IndexesOutsideTheSlotsNeitherReadNorWrite)
{
    ExecutionContext context;
    // 99 is the highest valid index, so this write must succeed before the loop below tries the
    // indexes around the range.
    EXPECT_TRUE(context.SetTemporary(99, u"last", true, kVariableNumber));
    EXPECT_EQ(context.GetTemporary(99), u"last");
    EXPECT_EQ(context.GetTemporaryType(99), kVariableNumber);

    // The values sit just below the range, just above it and far beyond it.
    for (int index : {-1, 100, 1000}) {
        EXPECT_FALSE(ExecutionContext::IsTemporaryIndex(index));
        EXPECT_FALSE(context.SetTemporary(index, u"x", true, kVariableNumber)) << index;
        // A refused index reads exactly like a fresh slot, so only the false from SetTemporary or
        // IsTemporaryIndex tells a caller that the index was out of range.
        EXPECT_EQ(context.GetTemporary(index), u"") << index;
        EXPECT_EQ(context.GetTemporaryType(index), kVariableText) << index;
    }
    // The run table that SetVariable is handed refuses the same indexes.
    GlobalVariables globals;
    EXPECT_FALSE(SetVariable(globals, nullptr, &context.TemporaryVariables(), 100, u"x", true, 1, u""));
    // The refused write must not land in the main global table instead.
    EXPECT_EQ(globals.MainTable().GetValue(100), u"");
}

TEST(ExecutionContextTest, SetWithoutTypeKeepsTheFlag)
{
    ExecutionContext context;
    context.SetTemporary(5, u"12", true, kVariableNumber);
    // With the third argument false, the type passed along is ignored: "12" becomes "abc", yet the
    // slot stays flagged as a number.
    context.SetTemporary(5, u"abc", false, kVariableText);
    EXPECT_EQ(context.GetTemporary(5), u"abc");
    EXPECT_EQ(context.GetTemporaryType(5), kVariableNumber);
}

TEST(ExecutionContextTest, PrefixChoosesTheProjectAndItsGlobalTable)
{
    GlobalVariables globals;
    // The links must be set before Resolve, whose result is dereferenced below without a check.
    globals.SetLinkedProjects(u"SALES;STOCK");
    // Both tables get a different text at the same index 3, so reading from the wrong table shows
    // up as the wrong text.
    globals.MainTable().Set(3, u"main", true, kVariableText);
    globals.Resolve(u"SALES")->Set(3, u"sales", true, kVariableText);

    const auto mainContext = MakeExecutionContext(globals, u"");
    const auto linkedContext = MakeExecutionContext(globals, u"SALES.");
    EXPECT_EQ(mainContext->GetProjectName(), u"");
    EXPECT_EQ(linkedContext->GetProjectName(), u"SALES");
    EXPECT_EQ(linkedContext->GetProjectPrefix(), u"SALES.");
    // ASSERT stops the test here on null, because the lines below dereference these tables.
    ASSERT_NE(mainContext->GetGlobalVariables(), nullptr);
    ASSERT_NE(linkedContext->GetGlobalVariables(), nullptr);
    EXPECT_EQ(mainContext->GetGlobalVariables()->GetValue(3), u"main");
    EXPECT_EQ(linkedContext->GetGlobalVariables()->GetValue(3), u"sales");
}

TEST(ExecutionContextTest, LinkedTableOutlivesItsProjectWhileAContextHoldsIt)
{
    GlobalVariables globals;
    globals.SetLinkedProjects(u"SALES");
    const auto context = MakeExecutionContext(globals, u"SALES.");
    // Dropping the links must not free the table the context still holds; the Set below writes to
    // it afterwards.
    globals.ClearLinkedProjects();
    ASSERT_NE(context->GetGlobalVariables(), nullptr);
    EXPECT_TRUE(context->GetGlobalVariables()->Set(1, u"late", true, kVariableText));
}

TEST(ExecutionContextTest, SystemValuesReadThroughTheAttachedRecords)
{
    ExecutionContext context;
    // Without a context and with nothing attached: numbers "0", texts empty.
    for (const ExecutionContext* reader : {static_cast<const ExecutionContext*>(nullptr),
                                           static_cast<const ExecutionContext*>(&context)}) {
        EXPECT_EQ(ReadContextErrorField(reader, ErrorField::Code), u"0");
        EXPECT_EQ(ReadContextErrorField(reader, ErrorField::Message), u"");
        EXPECT_EQ(ReadContextErrorField(reader, ErrorField::Location), u"");
        EXPECT_EQ(ReadContextErrorField(reader, ErrorField::ActionId), u"0");
        EXPECT_EQ(ReadRecordCount(reader), u"0");
        EXPECT_EQ(ReadPopupResult(reader), u"0");
    }

    ErrorRecord record;
    int32_t recordCount = 42;
    int32_t popup = -1;
    // The records are attached before SetError fills them, so the reads below pass only if the
    // context follows the pointers rather than copying values at attach time. The three locals
    // must therefore outlive those reads.
    context.AttachRecords(&record, &recordCount, &popup);
    SetError(&record, -1502, u"Not connected!", u"1.170", 7);
    EXPECT_EQ(ReadContextErrorField(&context, ErrorField::Code), u"-1502");
    EXPECT_EQ(ReadContextErrorField(&context, ErrorField::Message), u"Not connected!");
    EXPECT_EQ(ReadContextErrorField(&context, ErrorField::Location), u"1.170");
    EXPECT_EQ(ReadContextErrorField(&context, ErrorField::ActionId), u"7");
    EXPECT_EQ(ReadRecordCount(&context), u"42");
    EXPECT_EQ(ReadPopupResult(&context), u"-1");
}
