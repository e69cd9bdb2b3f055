// The print context as a whole: the error list, the output buffer's growth and 8-bit
// writes, data slots and the loop test, closing without a port, the print job thread and
// the temporary folder that goes with the context.
#include "print/engine/PrintContext.h"

#include "platform/Clock.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(PrintContextErrors, EachErrorIsOneLineOfCodeAndMessage)
{
    // The separator goes between entries, so the expected text has a line end after the first and
    // second error and none after the third.
    PrintContext context;
    context.AddError(12, u"Error executing printer instruction.");
    context.AddError(7, u"Can't open port.");
    context.AddError(5, u"Wrong Number of arguments for the function:CT");
    EXPECT_EQ(context.errorText, CString(u"12:Error executing printer instruction.\r\n7:Can't open port.\r\n"
                                         u"5:Wrong Number of arguments for the function:CT"));
}

TEST(PrintContextOutput, BufferDoublesOnlyWhenTheBytesAndTenDoNotFit)
{
    struct Case {
        int count;
        int capacity;
    };
    // 8182 + 10 is exactly 8192, so an exact fit keeps that size. 8190 + 10 is 8200, which takes
    // one doubling to 16384. 40000 + 10 passes 16384 and 32768 too, so one write may have to
    // double repeatedly before it stops at 65536.
    for (const Case& c : {Case{8182, 8192}, Case{8190, 16384}, Case{40000, 65536}}) {
        PrintContext context;
        const std::string bytes(static_cast<size_t>(c.count), 'x');
        context.WriteBytes(bytes.data(), c.count);
        EXPECT_EQ(context.outputCapacity, c.capacity) << c.count;
        EXPECT_EQ(context.outputLength, c.count);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                              static_cast<size_t>(context.outputLength)),
                  bytes);
    }
}

TEST(PrintContextOutput, TextKeepsTheLowByteOfEachUnit)
{
    PrintContext context;
    // The cut is a plain truncation, not a code page conversion: the unit 0x20AC ends as 0xAC,
    // where a conversion would give another byte or a substitute.
    context.WriteText(u"A\u00e9\u20ac");
    ASSERT_EQ(context.outputLength, 3);
    EXPECT_EQ(context.outputBuffer[0], 0x41);
    EXPECT_EQ(context.outputBuffer[1], 0xE9);
    EXPECT_EQ(context.outputBuffer[2], 0xAC);
}

TEST(PrintContextSlots, DataSlotIndicesAreClampedAndGrowTheSlots)
{
    PrintContext context;
    EXPECT_EQ(context.dataSlotCount, 20);
    EXPECT_EQ(context.GetDataSlot(-4), 0);
    EXPECT_EQ(context.GetDataSlot(5), 5);
    EXPECT_EQ(context.dataSlotCount, 20);
    EXPECT_FALSE(context.IsInLoop());
    // Asking for a slot past the end is what makes it exist, so this call has to come before
    // SetLoopOpen uses index 30.
    EXPECT_EQ(context.GetDataSlot(30), 30);
    context.SetLoopOpen(30, true);
    EXPECT_TRUE(context.IsInLoop()) << "a loop over a slot made after the first 20";
    // 250 is cut to the highest index, 99, and growth stops at 100 slots to match.
    EXPECT_EQ(context.GetDataSlot(250), 99);
    EXPECT_EQ(context.dataSlotCount, 100);
    EXPECT_TRUE(context.loopOpen[30]) << "growing keeps what the slots held";
    // Slots added by growth must start with -1 in both replay arrays, not with the zero a plain
    // resize would leave.
    EXPECT_EQ(context.loopReplayPos[99], -1);
    EXPECT_EQ(context.blockReplayPos[99], -1);
}

TEST(PrintContextSlots, MemorySlotsStartFromTheCommandsValues)
{
    PrintContext context;
    // Slot 3 has an initial value and slot 4 has none, so the reset has to restore the first and
    // also empty the second, instead of skipping slots without an initial value.
    context.memorySlotsInitial[3] = u"three";
    context.memorySlots[3] = u"changed";
    context.memorySlots[4] = u"left over";
    context.ResetMemorySlots();
    EXPECT_EQ(context.memorySlots[3], CString(u"three"));
    EXPECT_TRUE(context.memorySlots[4].IsEmpty());
}

TEST(PrintContextPort, ClosingWithoutAnOpenPortDoesNothing)
{
    PrintContext context;
    EXPECT_EQ(context.ClosePrinterPort(), 0);
}

// A port of kind 3 is closed only after the print job thread has run; the thread is the
// context's own and joined with it.
TEST(PrintContextPort, KindThreeWaitsForTheJobThread)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    // The state is declared before the context that points to it, and the clock before both.
    // Destruction runs in reverse, so the context joins its thread while both still exist.
    AppState state;
    state.currentPrinter.connectionType = 3;
    PrintContext context;
    context.appState = &state;
    // Cleared before the thread starts; clearing it afterwards could overwrite the thread's own
    // signal that it has finished.
    context.jobThreadDone = false;
    context.StartJobThread();
    const int64_t before = clock.MonotonicMs();
    EXPECT_EQ(context.ClosePrinterPort(), 0) << "no port was open";
    EXPECT_TRUE(context.jobThreadDone.load());
    // A lower bound, since waiting for the thread may add virtual time of its own to the 1000 ms.
    EXPECT_GE(clock.MonotonicMs() - before, 1000) << "a second more after the thread";
}

TEST(PrintContextLifetime, TheTemporaryFolderGoesWithTheContext)
{
    DeviceFolder folder;
    folder.WriteFile("QClient/VUvuriri_Temp/VUvuriri_ZEBRA_001.PCX", "page");
    folder.WriteFile("QClient/VUvuriri_Temp/sub/x.bmp", "picture");
    folder.WriteFile("QClient/keep.txt", "kept");
    {
        // The inner block ends the context's life before the checks below. The folder holds a file
        // and a subfolder, so removing it has to be recursive, yet must leave its neighbour
        // keep.txt alone.
        PrintContext context(u"\\QClient", nullptr, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "QClient" / "VUvuriri_Temp"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "QClient" / "keep.txt"));
}

}  // namespace
