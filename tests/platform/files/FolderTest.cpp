// Listings of an open folder, and its bounded removal of a tree.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/files/Folder.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::Folder;

std::set<std::string> PlaceFiles(const fs::path& folder, int count)
{
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".png";
        std::ofstream(folder / name) << i;
        names.insert(name);
    }
    return names;
}

// A visitor that says stop is called no more.
TEST(Folder, AListingEndsWhenItsVisitorSaysStop)
{
    testsupport::TempDir dir;
    PlaceFiles(dir.Path(), 10);
    const Folder folder = Folder::Open(dir.Path(), false);
    ASSERT_TRUE(folder);
    int visits = 0;
    folder.ForEachName([&](const std::string&) {
        ++visits;
        return false;
    });
    EXPECT_EQ(visits, 1);
}

// A listing of the folder inside another listing of it (a clean during a
// sweep) reads a listing of its own: neither takes the other's names, even
// past what one read of the folder brings.
TEST(Folder, AListingInsideAnotherListingOfTheFolderLeavesItWhole)
{
    testsupport::TempDir dir;
    const std::set<std::string> placed = PlaceFiles(dir.Path(), 2000);
    const Folder folder = Folder::Open(dir.Path(), false);
    ASSERT_TRUE(folder);
    std::set<std::string> outer, inner;
    folder.ForEachName([&](const std::string& name) {
        if (outer.empty())
            for (const std::string& innerName : folder.Names())
                inner.insert(innerName);
        outer.insert(name);
        return true;
    });
    // Sizes first: a set of 2,000 names is no message to read.
    EXPECT_EQ(outer.size(), placed.size());
    EXPECT_EQ(inner.size(), placed.size());
    EXPECT_TRUE(outer == placed && inner == placed);
}

// The bounded removal of a tree takes nothing once stop() is true, ends at a
// stop that comes part-way, and spends no more than the caller's budget (the
// folder itself counted); what is left stays in place for a later call.
TEST(Folder, TheBoundedRemovalEndsAtTheStopOrTheBudget)
{
    testsupport::TempDir dir;
    const fs::path tree = dir.Path() / "images.damaged-20240101T000000Z";
    fs::create_directories(tree);
    PlaceFiles(tree, 5);
    std::ofstream(dir.Path() / "file") << "x";
    const Folder folder = Folder::Open(dir.Path(), false);
    ASSERT_TRUE(folder);
    const auto inTree = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(tree))
            n += e.is_regular_file();
        return n;
    };

    std::size_t budget = 100;
    const auto always = [] { return true; };
    EXPECT_FALSE(folder.RemoveWithContents("file", always, budget));
    EXPECT_FALSE(folder.RemoveWithContents(tree.filename().string(), always, budget));
    EXPECT_TRUE(fs::exists(dir.Path() / "file"));
    EXPECT_EQ(inTree(), 5u);
    EXPECT_EQ(budget, 100u);

    EXPECT_FALSE(folder.RemoveWithContents(
        tree.filename().string(), [&] { return inTree() < 5; }, budget));
    EXPECT_EQ(inTree(), 4u);

    budget = 3;
    EXPECT_FALSE(folder.RemoveWithContents(tree.filename().string(), {}, budget));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(inTree(), 2u);

    budget = 100;
    EXPECT_TRUE(folder.RemoveWithContents(tree.filename().string(), {}, budget));
    EXPECT_EQ(budget, 97u);
    EXPECT_FALSE(fs::exists(tree));
}

} // namespace
