/*
 * Checks when a component's enabled and visible handlers run: not while it is being constructed,
 * but once each when registering it with a parent initialises it, with no further enabled call
 * from a repeated Initialize.
 */
#include <gtest/gtest.h>

#include "SampleGame.h"

namespace {

// Counts its handlers and what they saw.
class CountingComponent : public framework::QuarloGameComponent {
public:
    using QuarloGameComponent::QuarloGameComponent;
    void OnEnabledChanged() override
    {
        QuarloGameComponent::OnEnabledChanged();
        enabledCalls.push_back(Enabled());
    }
    void OnVisibleChanged() override
    {
        QuarloGameComponent::OnVisibleChanged();
        visibleCalls.push_back(Visible());
    }
    // Built after the base part. A virtual call made in the base constructor reaches the base
    // version, so no handler here can push into vectors that do not exist yet.
    std::vector<bool> enabledCalls, visibleCalls;
};

TEST(ComponentCreationTest, SubclassHandlersRunOnceForTheDisablingAndHidingOfConstruction)
{
    sample::SampleSession s;
    CountingComponent c(s.Game());
    EXPECT_TRUE(c.enabledCalls.empty()); // not inside the base constructor
    s.Game().Menu.RegisterChild(c);      // initialises the child
    EXPECT_EQ(c.enabledCalls, std::vector<bool>{false});
    EXPECT_EQ(c.visibleCalls, std::vector<bool>{false});
    c.Initialize();
    EXPECT_EQ(c.enabledCalls.size(), 1u);
    c.SetVisible(true);
    EXPECT_EQ(c.visibleCalls, (std::vector<bool>{false, true}));
}

} // namespace
