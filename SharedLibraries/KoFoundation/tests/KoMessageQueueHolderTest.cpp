/*
 * Posts messages to a KoMessageQueueHolder and pops them again to check order, completeness and
 * ownership. The order is checked first from one thread and then with several threads posting at
 * once, where the message ids carry the poster and its position. The last test counts destructor
 * calls to show that a queue going away releases what it still holds.
 */
#include "KoMessageQueueHolder.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

XpSharedPtr<KoMessage> MakeMessage(int32_t messageId) {
    return XpSharedPtr<KoMessage>(new KoMessage(messageId, XpSharedPtr<KoMessage::ArgMap>()));
}

TEST(KoMessageQueueHolder, PopsInPostingOrderThenEmpty) {
    KoMessageQueueHolder queue;
    for (int32_t messageId : {1, 2, 777}) {
        queue.PostMessage(MakeMessage(messageId));
    }

    for (int32_t expected : {1, 2, 777}) {
        const XpSharedPtr<KoMessage> message = queue.PopMessage();
        ASSERT_NE(message.get(), nullptr);
        EXPECT_EQ(message->GetMessageId(), expected);
    }
    EXPECT_EQ(queue.PopMessage().get(), nullptr);
}

TEST(KoMessageQueueHolder, KeepsEachPostersOrderUnderConcurrentPosts) {
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 500;
    KoMessageQueueHolder queue;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
        posters.emplace_back([&queue, poster] {
            for (int i = 0; i < kPerPoster; ++i) {
                queue.PostMessage(MakeMessage(poster * kPerPoster + i));
            }
        });
    }
    // Popping starts after the join, so a null message means that the queue is drained and not
    // merely that a poster is slow.
    for (std::thread& poster : posters) {
        poster.join();
    }

    std::vector<int> nextOfPoster(kPosters, 0);
    int popped = 0;
    for (XpSharedPtr<KoMessage> message = queue.PopMessage(); message.get() != nullptr;
         message = queue.PopMessage()) {
        // The id splits back into poster and position: 1507 / 500 is poster 3 and 1507 % 500 is
        // its message 7. Posters may interleave freely, so the expected position is kept per
        // poster.
        const int poster = message->GetMessageId() / kPerPoster;
        EXPECT_EQ(message->GetMessageId() % kPerPoster, nextOfPoster[poster]++);
        ++popped;
    }
    EXPECT_EQ(popped, kPosters * kPerPoster);
}

class CountedMessage : public KoMessage {
public:
    // Keeps a reference to the counter, which therefore has to outlive the message.
    explicit CountedMessage(std::atomic<int>& destroyed)
        : KoMessage(1, XpSharedPtr<KoMessage::ArgMap>()), destroyed_(destroyed) {}
    ~CountedMessage() override { ++destroyed_; }

private:
    std::atomic<int>& destroyed_;
};

TEST(KoMessageQueueHolder, ReleasesQueuedMessagesWhenDestroyed) {
    // Declared outside the block so that it is still there when the queue's destructor releases
    // the messages.
    std::atomic<int> destroyed(0);
    {
        KoMessageQueueHolder queue;
        queue.PostMessage(XpSharedPtr<KoMessage>(new CountedMessage(destroyed)));
        queue.PostMessage(XpSharedPtr<KoMessage>(new CountedMessage(destroyed)));
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

} // namespace
