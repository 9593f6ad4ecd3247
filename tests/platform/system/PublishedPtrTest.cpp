#include "platform/system/PublishedPtr.h"

#include <gtest/gtest.h>

namespace {

TEST(PublishedPtr, CompareExchangeReplacesOnlyTheReferenceItWasGiven)
{
    auto first = std::make_shared<const int>(1);
    auto second = std::make_shared<const int>(2);
    platform::PublishedPtr<const int> published(first);

    // A reader that saw first publishes its copy: nothing came between.
    std::shared_ptr<const int> seen = first;
    EXPECT_TRUE(published.compare_exchange_strong(seen, second));
    EXPECT_EQ(published.load(), second);

    // Another reader still holding first must not undo that; it learns what is there.
    seen = first;
    EXPECT_FALSE(published.compare_exchange_strong(seen, std::make_shared<const int>(3)));
    EXPECT_EQ(seen, second);
    EXPECT_EQ(published.load(), second);

    // An equal value in another object is not the same reference.
    seen = std::make_shared<const int>(2);
    EXPECT_FALSE(published.compare_exchange_strong(seen, nullptr));
    EXPECT_EQ(published.load(), second);
}

} // namespace
