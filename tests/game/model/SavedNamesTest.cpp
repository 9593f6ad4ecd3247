/*
 * Pins the text names under which six enumerations are saved, by checking the SavedNames tables
 * against a second, handwritten copy of the names. Each Stored specialization holds that copy, and
 * the two typed tests run once per type in Enumerations, reading the expected names through
 * Stored<E>. The first test converts value to name and back; the second feeds in names and values
 * that must find no match. Stored has no general definition, so a type added to Enumerations
 * without its own specialization does not compile.
 */
#include "game/model/SavedNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace game::model;

namespace {

// What files already on players' disks hold: a change here breaks them.
template <class E> struct Stored;
// Position matters as well as spelling, here and in the lists below: the tests cast the index to
// the enumerator, so "Draw" at index 2 must be the name of value 2. Sorting a list or inserting in
// the middle makes the round trip fail.
template <> struct Stored<VelmoraGameType> {
    static inline const std::string TYPE = "VelmoraGameType";
    static inline const std::vector<std::string> NAMES{"Muggins", "Block", "Draw"};
};
template <> struct Stored<VelmoraVictoryLimit> {
    static inline const std::string TYPE = "VelmoraVictoryLimit";
    static inline const std::vector<std::string> NAMES{"Fifty", "Hundred", "TwoHundred"};
};
template <> struct Stored<VelmoraGameState> {
    static inline const std::string TYPE = "VelmoraGameState";
    static inline const std::vector<std::string> NAMES{
        "ShowTutorial",   "DealNewRound",     "AskForPlayerMove",  "ShowPlayerPlayTile", "ShowPlayerDrawTile",
        "ShowPlayerPass", "ShowPlayerScored", "ShowRoundComplete", "RoundComplete",      "GameComplete"};
};
template <> struct Stored<TutorialState> {
    static inline const std::string TYPE = "TutorialState";
    static inline const std::vector<std::string> NAMES{"None",
                                                       "Welcome",
                                                       "GenericStartInfo",
                                                       "MugginsStartInfo",
                                                       "MugginsSpinnerInfo",
                                                       "MugginsScoring1",
                                                       "MugginsScoring2",
                                                       "MugginsScoring3",
                                                       "MugginsScoring4",
                                                       "MugginsScoring5",
                                                       "MugginsEndRound",
                                                       "NonMugginsStartInfo",
                                                       "DrawInfo",
                                                       "BlockInfo",
                                                       "NonMugginsEndRound1",
                                                       "NonMugginsEndRound2",
                                                       "TutorialOver"};
};
template <> struct Stored<TileDirection> {
    static inline const std::string TYPE = "TileDirection";
    static inline const std::vector<std::string> NAMES{"TopLeft", "BottomRight"};
};
template <> struct Stored<TileOrientation> {
    static inline const std::string TYPE = "TileOrientation";
    static inline const std::vector<std::string> NAMES{"Horizontal", "Vertical"};
};

template <class E> class SavedNamesTest : public ::testing::Test {
};
using Enumerations = ::testing::Types<VelmoraGameType, VelmoraVictoryLimit, VelmoraGameState, TutorialState,
                                      TileDirection, TileOrientation>;
TYPED_TEST_SUITE(SavedNamesTest, Enumerations);

TYPED_TEST(SavedNamesTest, EveryEnumeratorKeepsItsStoredNameBothWays)
{
    using E = TypeParam;
    EXPECT_EQ(std::string(SavedNames<E>::TYPE), Stored<E>::TYPE);
    const auto& names = Stored<E>::NAMES;
    // Stops this type's test on a size mismatch, before the loop pairs entries by index. An
    // enumerator added to MEMBERS but not to the stored list is caught here.
    ASSERT_EQ(SavedNames<E>::MEMBERS.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const E value = static_cast<E>(i);
        EXPECT_EQ(std::string(SavedName(value)), names[i]) << i;
        // The lookup yields an optional, and an empty one never equals a value, so an unknown name
        // fails here without being dereferenced.
        EXPECT_EQ(FromSavedName<E>(names[i]), value) << names[i];
    }
}

TYPED_TEST(SavedNamesTest, UnknownNamesAndValuesHaveNoCounterpart)
{
    using E = TypeParam;
    const std::string first = Stored<E>::NAMES.front();
    std::string lower = first;
    // Works only for a first name that starts with an ASCII capital: "Muggins" becomes "muggins".
    // The three-letter prefix below likewise needs a first name longer than three letters, as
    // "None" gives "Non".
    lower[0] = char(lower[0] - 'A' + 'a');
    // Exact match only: no case folding, no trimming, no prefixes, no numbers.
    for (const std::string& name : {std::string(), lower, " " + first, first + " ", first.substr(0, 3),
                                    first + "X", std::string("0"), std::string("Bogus")}) {
        EXPECT_FALSE(FromSavedName<E>(name).has_value()) << '"' << name << '"';
    }
    // The values just outside both ends of the range, such as -1 and 3 for the three game types,
    // must give an empty name.
    EXPECT_TRUE(SavedName(static_cast<E>(-1)).empty());
    EXPECT_TRUE(SavedName(static_cast<E>(Stored<E>::NAMES.size())).empty());
}

} // namespace
