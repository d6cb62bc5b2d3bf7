/*
 * Runs real threads through the XpThread functions and checks results, refusals and the mapping of
 * pthread errors. A thread function gets its input as a void pointer and hands its result back to
 * the join the same way. Tests that need a thread to wait give it an XpManualEvent, and they set
 * that event before joining, since the join would otherwise never return.
 */
#include "XpThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ostream>

#include "XpLocalAutoreleasePool.h"
#include "support/ThreadTestSupport.h"

namespace {

void* returnArgument(void* argument) {
    return argument;
}

// The null return would reach the join as 0, so a 42 there proves that XpThreadEnd ended the
// thread with its own result.
void* endThroughXpThreadEnd(void*) {
    XpThreadEnd(42);
    return nullptr;
}

// Numbers travel through the void pointer unchanged, so a test can compare the joined value with
// what it passed in.
void* toPointer(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

TEST(XpThreadTest, JoinReturnsTheFunctionsResult) {
    for (std::uintptr_t value : {0u, 7u, 0x8201u}) {
        XpThread* thread = XpThreadAllocAndBegin(returnArgument, toPointer(value));
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(XpThreadJoinAndFree(thread), value);
    }
}

TEST(XpThreadTest, ThreadEndGivesItsResultToTheJoin) {
    XpThread* thread = XpThreadAllocAndBegin(endThroughXpThreadEnd, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(XpThreadJoinAndFree(thread), 42u);
}

TEST(XpThreadTest, JoinOfNullHandleIsRefused) {
    EXPECT_EQ(XpThreadJoinAndFree(nullptr), kXpErrThreadInvalidArgument);
}

// The thread learns its own handle once it is published, then tries to join itself.
struct SelfJoin {
    // Written by the creating thread while the new thread may already be running, so it may be
    // read only after published is set.
    XpThread* handle = nullptr;
    XpManualEvent published{false};
    bool isCurrent = false;
    XpError selfJoin = kXpErrSuccess;
};

void* joinItself(void* argument) {
    auto* job = static_cast<SelfJoin*>(argument);
    // Without this wait the thread could use handle before XpThreadAllocAndBegin has returned and
    // the result is stored.
    job->published.Lock(kXpWaitForever);
    job->isCurrent = job->handle->IsCurrent();
    job->selfJoin = XpThreadJoinAndFree(job->handle);
    return nullptr;
}

TEST(XpThreadTest, SelfJoinIsRefusedAndKeepsTheHandle) {
    // The job lives on the test's stack, and the thread uses it until the join below has returned.
    SelfJoin job;
    job.handle = XpThreadAllocAndBegin(joinItself, &job);
    ASSERT_NE(job.handle, nullptr);
    EXPECT_FALSE(job.handle->IsCurrent());
    job.published.SetOk(true);
    EXPECT_EQ(XpThreadJoinAndFree(job.handle), kXpErrSuccess)
        << "the handle must still be joinable";
    // These fields are read after the join, when the thread has finished writing them.
    EXPECT_TRUE(job.isCurrent);
    EXPECT_EQ(job.selfJoin, kXpErrThreadJoinSelf);
}

TEST(XpThreadTest, NativeThreadIdentifiesTheCallingThread) {
    const XpNativeThreadID mine = XpGetCurrentNativeThreadID();
    EXPECT_TRUE(XpIsSameNativeThread(mine, XpGetCurrentNativeThreadID()));
    EXPECT_FALSE(
        XpIsSameNativeThread(mine, onOtherThread([] { return XpGetCurrentNativeThreadID(); })));
}

TEST(XpThreadTest, SleepOfZeroReturnsAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    XpThreadSleep(0);
    XpThreadYield();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptly);
}

// Keeps its thread alive until the test sets the event, so the priority calls act on a running
// thread.
void* waitForEvent(void* event) {
    static_cast<XpManualEvent*>(event)->Lock(kXpWaitForever);
    return nullptr;
}

TEST(XpThreadTest, PriorityOutsideTheNormalPolicyIsRefused) {
    XpManualEvent finish(false);
    XpThread* thread = XpThreadAllocAndBegin(waitForEvent, &finish);
    ASSERT_NE(thread, nullptr);
    // The default policy admits priority 0 only.
    EXPECT_EQ(thread->GetPriority(), 0);
    EXPECT_EQ(thread->SetPriority(0), kXpErrSuccess);
    // Raising from 0 would leave the permitted range, so it is an error and not a silent success.
    EXPECT_EQ(thread->RaisePriority(), kXpErrThreadInvalidPriority);
    finish.SetOk(true);
    XpThreadJoinAndFree(thread);
}

struct PthreadErrorCase {
    int error;
    XpError expected;
};

// Lets GoogleTest print a failing parameter as an error number and a code instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const PthreadErrorCase& c) {
    return out << "errno " << c.error << " -> 0x" << std::hex << c.expected;
}

class XpPthreadErrorTest : public ::testing::TestWithParam<PthreadErrorCase> {};

TEST_P(XpPthreadErrorTest, MapsToTheThreadFamily) {
    EXPECT_EQ(xperrFromPthreadErr(GetParam().error), GetParam().expected);
}

// Several errors share one result: EBUSY and ETIMEDOUT both mean busy, while EDEADLK and EAGAIN
// end in the general failure.
INSTANTIATE_TEST_SUITE_P(Cases, XpPthreadErrorTest,
                         ::testing::Values(PthreadErrorCase{0, kXpErrSuccess},
                                           PthreadErrorCase{EBUSY, kXpErrThreadBusy},
                                           PthreadErrorCase{ETIMEDOUT, kXpErrThreadBusy},
                                           PthreadErrorCase{EPERM, kXpErrThreadNotOwner},
                                           PthreadErrorCase{ENOSYS, kXpErrThreadNotSupported},
                                           PthreadErrorCase{EINVAL, kXpErrThreadInvalidArgument},
                                           PthreadErrorCase{EDEADLK, kXpErrThreadFailed},
                                           PthreadErrorCase{EAGAIN, kXpErrThreadFailed}));

} // namespace
