// The request channel used from two action threads at once: a wait that blocks holds no
// lock, so an answer of another thread goes through meanwhile and the companion's reply
// wakes the waiting thread.
#include "CompanionPeer.h"

#include "platform/DevicePath.h"
#include "runtime/AppState.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace companion_test {
namespace {

TEST(CompanionChannelTest, AnotherThreadAnswersWhileAWaitBlocks)
{
    testing_support::TempDir dir;
    platform::ScopedDeviceRoot root(dir.Path());
    const CString file = u"\\Brq.db";
    testing_support::CompanionFixture(platform::ResolvePath(file)).SetParameter(u"QRequestAnswerCode", u"0");

    AppState state;
    CompanionMessage request;
    CompanionFailure failure;
    // A first wait makes the channel, even when it times out.
    ASSERT_EQ(WaitForCompanionRequest(state, ui::HWND(), file, 1, request, failure),
              CString(u"TimeOut waiting for BRQ request"));
    EXPECT_EQ(failure.location, CString(u"6.7"));

    CompanionPeer peer(platform::ResolvePath(file), CString());
    CString seenAnswer;
    peer.Start([&](CompanionPeer& self) {
        if (!self.AwaitRuntime())
            return;
        seenAnswer = self.Field(u"QRequestA1");
        self.Ask(8, 1, Values({u"woken"}));
    });
    std::latch started(1);
    CString waited = u"not run";
    CompanionMessage reply;
    CompanionFailure waitFailure;
    std::thread waiter([&] {
        started.count_down();
        waited = WaitForCompanionRequest(state, ui::HWND(), file, 20000, reply, waitFailure);
    });
    started.wait();
    CompanionFailure answerFailure;
    EXPECT_EQ(AnswerCompanionRequest(state, 5, Values({u"from the other thread"}), answerFailure), CString());
    waiter.join();
    peer.Join();

    EXPECT_EQ(waited, CString());
    EXPECT_EQ(seenAnswer, CString(u"from the other thread"));
    EXPECT_EQ(reply.code, 8);
    EXPECT_EQ(reply.type, 1);
    EXPECT_EQ(reply.values[0], CString(u"woken"));
}

}  // namespace
}  // namespace companion_test
