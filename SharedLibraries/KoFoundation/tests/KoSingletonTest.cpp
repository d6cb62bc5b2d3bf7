/*
 * Checks the life cycle of KoSingleton with a class that counts its constructions and destructions
 * and can be told to fail. The tests cover a race of several threads for the first use, deletion
 * and creation anew, and a constructor that throws. The counters are static per Tag, so a test
 * resets its own set first and deletes its instance last.
 */
#include "KoSingleton.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/noncopyable.hpp>
#include <gtest/gtest.h>

namespace {

// Each test uses its own instantiation, so that no test sees another's instance. Not
// copyable, like every class used as a singleton.
template <int Tag>
class Counted : private boost::noncopyable {
public:
    static std::atomic<int> constructed;
    static std::atomic<int> destroyed;
    static std::atomic<int> failuresToCome;

    // Every test deletes its instance at its end, so only the counts need a fresh start.
    static void Reset() {
        constructed = 0;
        destroyed = 0;
        failuresToCome = 0;
    }

    virtual ~Counted() { ++destroyed; }

protected:
    Counted() {
        // A failing attempt throws before the construction is counted. As the object was never
        // complete, its destructor does not run either, so both counts stay unchanged.
        if (failuresToCome > 0) {
            --failuresToCome;
            throw std::runtime_error("not yet");
        }
        ++constructed;
    }
};

template <int Tag>
std::atomic<int> Counted<Tag>::constructed(0);
template <int Tag>
std::atomic<int> Counted<Tag>::destroyed(0);
template <int Tag>
std::atomic<int> Counted<Tag>::failuresToCome(0);

TEST(KoSingleton, ConcurrentFirstUseConstructsOnce) {
    typedef Counted<1> Type;
    Type::Reset();
    constexpr int kThreads = 8;
    std::vector<Type*> seen(kThreads, nullptr);
    // The gate holds the threads back until all have been created, so that their first calls fall
    // close together.
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(gateLock);
                // The flag is checked under the lock, so a thread that arrives after notify_all
                // sees it set and does not wait for a signal that has already passed.
                gate.wait(lock, [&] { return open; });
            }
            // Each thread writes its own element and the vector is not resized, so no lock is
            // needed; the join makes the writes visible to the checks.
            seen[i] = KoSingleton<Type>::GetInstance();
        });
    }
    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gate.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(Type::constructed, 1);
    ASSERT_NE(seen[0], nullptr);
    for (Type* instance : seen) {
        EXPECT_EQ(instance, seen[0]);
    }
    KoSingleton<Type>::DeleteInstance();
    EXPECT_EQ(Type::destroyed, 1);
}

TEST(KoSingleton, DeletesOncePerCreationAndCreatesAnewAfterwards) {
    typedef Counted<2> Type;
    typedef KoSingleton<Type> Singleton;
    Type::Reset();

    Singleton::DeleteInstance();
    EXPECT_EQ(Type::destroyed, 0) << "nothing to delete before first use";

    Type* first = Singleton::GetInstance();
    EXPECT_EQ(Singleton::GetInstance(), first);
    Singleton::DeleteInstance();
    // The second call finds no instance and must do nothing, which is why destroyed is still 1
    // below.
    Singleton::DeleteInstance();
    EXPECT_EQ(Type::constructed, 1);
    EXPECT_EQ(Type::destroyed, 1);

    ASSERT_NE(Singleton::GetInstance(), nullptr);
    EXPECT_EQ(Type::constructed, 2);
    Singleton::DeleteInstance();
    EXPECT_EQ(Type::destroyed, 2);
}

TEST(KoSingleton, FailedCreationIsTriedAgain) {
    typedef Counted<3> Type;
    typedef KoSingleton<Type> Singleton;
    Type::Reset();
    // One failure is planned: the first call throws and uses it up, the second constructs. The
    // count of 1 leaves out the failed attempt.
    Type::failuresToCome = 1;

    EXPECT_THROW(Singleton::GetInstance(), std::runtime_error);
    EXPECT_NE(Singleton::GetInstance(), nullptr);
    EXPECT_EQ(Type::constructed, 1);
    Singleton::DeleteInstance();
    EXPECT_EQ(Type::destroyed, 1);
}

} // namespace
