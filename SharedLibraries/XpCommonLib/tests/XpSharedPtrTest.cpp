/*
 * Checks when XpSharedPtr destroys the object it holds and what it points to after copying,
 * assignment, reset and casts. The tests watch lifetimes through Tracked objects, whose
 * destructors add to atomic counters that live in the test body. A test drops owners one by one,
 * by delete, reset or the end of a scope, and compares the counter before and after. The last test
 * does the same with owners spread over several threads, so the counts hold only once those
 * threads are joined.
 */
#include "XpSharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts destructions so a test can tell when, and how often, an object died.
struct Tracked {
    explicit Tracked(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
    // Being virtual, it lets a delete through a Tracked pointer run the derived destructor as
    // well.
    virtual ~Tracked() { ++destroyed_; }
    // The counter belongs to the test and must outlive the object, so tests declare it before the
    // pointers.
    std::atomic<int>& destroyed_;
};

struct TrackedDerived : Tracked {
    TrackedDerived(std::atomic<int>& destroyed, std::atomic<int>& derivedDestroyed)
        : Tracked(destroyed), derivedDestroyed_(derivedDestroyed) {}
    ~TrackedDerived() override { ++derivedDestroyed_; }
    std::atomic<int>& derivedDestroyed_;
};

// A sibling of TrackedDerived: a dynamic cast from a TrackedDerived object to this type fails.
struct OtherDerived : Tracked {
    using Tracked::Tracked;
};

using XpSharedPtrDetail::tagDynamicCast;

TEST(XpSharedPtrTest, DefaultPointerIsEmpty) {
    XpSharedPtr<Tracked> pointer;
    EXPECT_EQ(pointer.get(), nullptr);
}

TEST(XpSharedPtrTest, NullObjectGivesEmptyPointer) {
    XpSharedPtr<Tracked> pointer(nullptr);
    EXPECT_EQ(pointer.get(), nullptr);
}

TEST(XpSharedPtrTest, LastCopyDestroysObjectOnce) {
    std::atomic<int> destroyed{0};
    // The owners themselves are on the heap so that the test decides when each one goes.
    auto* first = new XpSharedPtr<Tracked>(new Tracked(destroyed));
    auto* second = new XpSharedPtr<Tracked>(*first);
    EXPECT_EQ(first->get(), second->get());
    delete first;
    EXPECT_EQ(destroyed, 0);
    delete second;
    EXPECT_EQ(destroyed, 1);
}

TEST(XpSharedPtrTest, AssignmentReleasesOldObjectAndSharesNew) {
    std::atomic<int> oldDestroyed{0};
    std::atomic<int> newDestroyed{0};
    XpSharedPtr<Tracked> target(new Tracked(oldDestroyed));
    {
        XpSharedPtr<Tracked> source(new Tracked(newDestroyed));
        target = source;
        EXPECT_EQ(oldDestroyed, 1);
        EXPECT_EQ(target.get(), source.get());
    }
    EXPECT_EQ(newDestroyed, 0);
    XpSharedPtr<Tracked>& sameTarget = target;
    // Self-assignment by the sole owner. Releasing the old object before taking the new one would
    // destroy it here and raise the counter to 1.
    target = sameTarget;
    EXPECT_EQ(newDestroyed, 0);
    target.reset();
    EXPECT_EQ(newDestroyed, 1);
    EXPECT_EQ(target.get(), nullptr);
}

// An object whose destruction drops the very pointer that is being assigned from.
struct Node {
    XpSharedPtr<Node> next;
};

TEST(XpSharedPtrTest, AssigningFromAMemberOfTheReleasedObjectIsSafe) {
    XpSharedPtr<Node> head(new Node);
    head->next = XpSharedPtr<Node>(new Node);
    Node* second = head->next.get();
    // The source is a member of the first node, and head is that node's sole owner. Letting go of
    // the first node destroys the source too, so the second node must be held before the first is
    // released.
    head = head->next;
    EXPECT_EQ(head.get(), second);
}

TEST(XpSharedPtrTest, ResetOnLastOwnerDestroysAtOnce) {
    std::atomic<int> destroyed{0};
    XpSharedPtr<Tracked> pointer(new Tracked(destroyed));
    pointer.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pointer.get(), nullptr);
}

TEST(XpSharedPtrTest, DerivedHeldThroughBaseDiesWithItsOwnDestructor) {
    std::atomic<int> destroyed{0};
    std::atomic<int> derivedDestroyed{0};
    {
        // The temporary derived pointer ends with this statement. The zero count after it shows
        // that base took a share of its own.
        XpSharedPtr<Tracked> base(
            XpSharedPtr<TrackedDerived>(new TrackedDerived(destroyed, derivedDestroyed)));
        EXPECT_EQ(derivedDestroyed, 0);
    }
    EXPECT_EQ(derivedDestroyed, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(XpSharedPtrTest, DynamicCastToActualTypeSharesOwnership) {
    std::atomic<int> destroyed{0};
    std::atomic<int> derivedDestroyed{0};
    auto* base = new XpSharedPtr<Tracked>(new TrackedDerived(destroyed, derivedDestroyed));
    XpSharedPtr<TrackedDerived> derived(*base, tagDynamicCast());
    ASSERT_NE(derived.get(), nullptr);
    EXPECT_EQ(static_cast<Tracked*>(derived.get()), base->get());
    delete base;
    // The cast pointer still holds a share, so dropping the original owner destroys nothing.
    EXPECT_EQ(destroyed, 0);
    derived.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(XpSharedPtrTest, FailedDynamicCastIsEmptyAndLeavesSourceSoleOwner) {
    std::atomic<int> destroyed{0};
    std::atomic<int> derivedDestroyed{0};
    XpSharedPtr<Tracked> base(new TrackedDerived(destroyed, derivedDestroyed));
    XpSharedPtr<OtherDerived> other(base, tagDynamicCast());
    EXPECT_EQ(other.get(), nullptr);
    base.reset();
    EXPECT_EQ(destroyed, 1) << "the failed cast must not hold the object";
}

TEST(XpSharedPtrTest, CastOfEmptyPointerIsEmpty) {
    XpSharedPtr<Tracked> base;
    XpSharedPtr<TrackedDerived> derived(base, tagDynamicCast());
    EXPECT_EQ(derived.get(), nullptr);
}

TEST(XpSharedPtrTest, CopiesDroppedOnManyThreadsDestroyOnce) {
    constexpr int kThreads = 8;
    constexpr int kCopiesPerThread = 2000;
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> destroyed{0};
        std::vector<std::thread> threads;
        {
            XpSharedPtr<Tracked> shared(new Tracked(destroyed));
            for (int t = 0; t < kThreads; ++t) {
                // Each closure owns a copy, so the object outlives shared, which leaves its scope
                // while threads may still run. Which owner is last varies from round to round.
                threads.emplace_back([copy = shared]() {
                    for (int i = 0; i < kCopiesPerThread; ++i) {
                        XpSharedPtr<Tracked> local(copy);
                        XpSharedPtr<Tracked> assigned;
                        // Copy and assignment both take a share, and both are dropped at the end
                        // of the pass: 8 threads times 2000 passes times 2 gives 32000 shares per
                        // round.
                        assigned = local;
                    }
                });
            }
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(destroyed, 1);
    }
}

} // namespace
