/*
 * Checks the settings objects as plain values: the defaults of a new one, the lookups derived from
 * stored numbers, and the generated player names and ids. Stored numbers and enum values outside
 * the known range are tried as well, and each must give a defined fallback. Each test builds its
 * own objects, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "framework/services/AppSettings.h"
#include "framework/services/QuarloSettings.h"

using namespace framework::services;

TEST(SettingsObjects, NewAppSettingsHoldTheFirstStartDefaults)
{
    AppSettings a;
    EXPECT_EQ(a.PlayerNames, (std::vector<std::string>{"Player", "Robert", "Jeff", "Katie"}));
    EXPECT_EQ(a.PlayerCount, 2);
    EXPECT_EQ(a.VictoryLimit, VelmoraVictoryLimit::Hundred);
    EXPECT_EQ(a.GameType, VelmoraGameType::Muggins);
    EXPECT_TRUE(a.CurrentGameData.Empty());
    EXPECT_FALSE(a.SessionCounterLastSessionStart.has_value());
    EXPECT_TRUE(a.NeedsToAskForTutorial());
}

TEST(SettingsObjects, StylesModesAndLimitsFollowTheirTables)
{
    struct Row {
        int Style, Dot, Back;
    };
    // Styles 0 to 3 have their own dot and back, while 4 and the out-of-range -1 both give 0 and
    // 0.
    for (Row r : {Row{0, 1, 0}, Row{1, 2, 1}, Row{2, 2, 3}, Row{3, 3, 2}, Row{4, 0, 0}, Row{-1, 0, 0}}) {
        AppSettings a;
        a.DominoStyleIndex = r.Style;
        EXPECT_EQ(a.GetDotStyleIndex(), r.Dot) << r.Style;
        EXPECT_EQ(a.GetBackStyleIndex(), r.Back) << r.Style;
    }
    // Stored indices beyond the artwork fall back to the nearest style (five tiles, three tables).
    struct Clamp {
        int Stored, Domino, Background;
    };
    // The same stored number is clamped separately for each kind: 3 stays 3 among five tiles but
    // becomes 2 among three tables.
    for (Clamp c : {Clamp{0, 0, 0}, Clamp{2, 2, 2}, Clamp{3, 3, 2}, Clamp{4, 4, 2}, Clamp{5, 4, 2},
                    Clamp{-1, 0, 0}, Clamp{INT32_MIN, 0, 0}, Clamp{INT32_MAX, 4, 2}}) {
        AppSettings a;
        a.DominoStyleIndex = c.Stored;
        a.BackgroundStyleIndex = c.Stored;
        EXPECT_EQ(a.ClampedDominoStyleIndex(), c.Domino) << c.Stored;
        EXPECT_EQ(a.ClampedBackgroundStyleIndex(), c.Background) << c.Stored;
    }
    EXPECT_EQ(game::model::VictoryLimitToPoints(VelmoraVictoryLimit::Fifty), 50);
    EXPECT_EQ(game::model::VictoryLimitToPoints(VelmoraVictoryLimit::Hundred), 100);
    EXPECT_EQ(game::model::VictoryLimitToPoints(VelmoraVictoryLimit::TwoHundred), 200);
    // A limit outside the enum counts as 50 points, the same as Fifty.
    EXPECT_EQ(game::model::VictoryLimitToPoints(static_cast<VelmoraVictoryLimit>(9)), 50);
    AppSettings a;
    a.GameType = VelmoraGameType::Block;
    a.HasAskedForBlockTutorial = true;
    EXPECT_FALSE(a.NeedsToAskForTutorial());
    EXPECT_EQ(a.CurrentModeResourceString(), "Block");
    // An unknown mode has an empty resource name and never asks for a tutorial.
    a.GameType = static_cast<VelmoraGameType>(7);
    EXPECT_EQ(a.CurrentModeResourceString(), "");
    EXPECT_FALSE(a.NeedsToAskForTutorial());
}

TEST(SettingsObjects, GeneratedNamesAndIdsHaveTheirShape)
{
    // The fixed seed makes a failing name reproducible.
    std::mt19937 random(1234);
    for (int i = 0; i < 2000; ++i) {
        const std::string name = QuarloSettings::CreateNicePlayerName(random);
        ASSERT_GE(name.size(), 3u);
        // The last two characters are the number. Its first digit is not zero, and the character
        // before it is no digit, so the number cannot be longer than two digits.
        const std::string number = name.substr(name.size() - 2);
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(number[0])) && number[0] != '0') << name;
        ASSERT_FALSE(std::isdigit(static_cast<unsigned char>(name[name.size() - 3]))) << name;
        ASSERT_NE(number, "69") << name;
    }
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const std::string id = QuarloSettings::CreatePlayerId();
        ASSERT_EQ(id.size(), 16u);
        ASSERT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
        ids.insert(id);
    }
    // A set drops duplicates, so 200 entries mean that no id was repeated.
    EXPECT_EQ(ids.size(), 200u);
    QuarloSettings q;
    EXPECT_TRUE(q.SFXEnabled && q.MusicEnabled);
    EXPECT_FLOAT_EQ(q.MusicVolume, 0.5f);
    EXPECT_EQ(q.EncryptionValidationCheck, 0);
}
