#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "game/model/TilePosition.h"
#include "game/model/VelmoraGameState.h"
#include "game/model/VelmoraGameType.h"

// The names the saved game and the settings file write for the rules'
// enumerations: one table per enumeration, its type name and its members in
// value order. Stored files and peers read these names back, so an entry is
// never renamed or reordered. Standard library only, like VelmoraGameType.h,
// so the settings layer can read the same tables.
namespace game::model {

template <class E> struct SavedNames;

template <> struct SavedNames<VelmoraGameType> {
    static constexpr std::string_view TYPE = "VelmoraGameType";
    static constexpr std::array<std::string_view, 3> MEMBERS{"Muggins", "Block", "Draw"};
};

template <> struct SavedNames<VelmoraVictoryLimit> {
    static constexpr std::string_view TYPE = "VelmoraVictoryLimit";
    static constexpr std::array<std::string_view, 3> MEMBERS{"Fifty", "Hundred", "TwoHundred"};
};

template <> struct SavedNames<VelmoraGameState> {
    static constexpr std::string_view TYPE = "VelmoraGameState";
    static constexpr std::array<std::string_view, 10> MEMBERS{
        "ShowTutorial",   "DealNewRound",     "AskForPlayerMove",  "ShowPlayerPlayTile", "ShowPlayerDrawTile",
        "ShowPlayerPass", "ShowPlayerScored", "ShowRoundComplete", "RoundComplete",      "GameComplete"};
};

template <> struct SavedNames<TutorialState> {
    static constexpr std::string_view TYPE = "TutorialState";
    static constexpr std::array<std::string_view, 17> MEMBERS{"None",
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

template <> struct SavedNames<TileDirection> {
    static constexpr std::string_view TYPE = "TileDirection";
    static constexpr std::array<std::string_view, 2> MEMBERS{"TopLeft", "BottomRight"};
};

template <> struct SavedNames<TileOrientation> {
    static constexpr std::string_view TYPE = "TileOrientation";
    static constexpr std::array<std::string_view, 2> MEMBERS{"Horizontal", "Vertical"};
};

// A table must name every enumerator; the last one closes each enumeration.
static_assert(SavedNames<VelmoraGameType>::MEMBERS.size() == std::size_t(VelmoraGameType::Draw) + 1);
static_assert(SavedNames<VelmoraVictoryLimit>::MEMBERS.size() ==
              std::size_t(VelmoraVictoryLimit::TwoHundred) + 1);
static_assert(SavedNames<VelmoraGameState>::MEMBERS.size() ==
              std::size_t(VelmoraGameState::GameComplete) + 1);
static_assert(SavedNames<TutorialState>::MEMBERS.size() == std::size_t(TutorialState::TutorialOver) + 1);
static_assert(SavedNames<TileDirection>::MEMBERS.size() == std::size_t(TileDirection::BottomRight) + 1);
static_assert(SavedNames<TileOrientation>::MEMBERS.size() == std::size_t(TileOrientation::Vertical) + 1);

// The saved name of a value; empty for a value outside the enumeration.
template <class E> constexpr std::string_view SavedName(E value)
{
    const auto index = static_cast<long long>(value);
    const auto& members = SavedNames<E>::MEMBERS;
    return index >= 0 && static_cast<std::size_t>(index) < members.size() ? members[std::size_t(index)]
                                                                          : std::string_view{};
}

// The value a saved name stands for; none for a name the table does not hold.
template <class E> constexpr std::optional<E> FromSavedName(std::string_view name)
{
    const auto& members = SavedNames<E>::MEMBERS;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace game::model
