#include "platform/system/KeptUntilExit.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// What is handed over at a stop is not freed then (that could hold the quit)
// but lives on, whichever thread handed it over.
TEST(KeptUntilExit, WhatIsHandedOverIsNotFreed)
{
    std::vector<std::weak_ptr<int>> handed;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        auto value = std::make_shared<int>(i);
        handed.push_back(value);
        threads.emplace_back(
            [value = std::move(value)]() mutable { platform::KeepUntilExit(std::move(value)); });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& weak : handed)
        EXPECT_FALSE(weak.expired());

    // A value moved in is kept as it was.
    std::vector<std::shared_ptr<int>> records{std::make_shared<int>(7)};
    const std::weak_ptr<int> record = records[0];
    platform::KeepUntilExit(std::move(records));
    ASSERT_FALSE(record.expired());
    EXPECT_EQ(*record.lock(), 7);
}

} // namespace
