/*
 * Feeds the serializer a golden file and small documents built in place, then compares the objects
 * it returns and the text it writes. Read fills a document with two settings objects and Write
 * turns them back into XML, so several tests go through both. Trouble shows in two ways: a
 * document with a broken structure makes Read throw SettingsFormatError, while a fault inside the
 * saved game is left in GameDataError and App is still returned. Write throws
 * std::invalid_argument for values whose contract it does not know.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/services/SettingsSerializer.h"
#include "support/TestSupport.h"

using namespace framework::services;

namespace {

// Gives the lookups below an object to go on with even when the value is null or of another type.
// It reports a non-fatal failure and returns a static empty object, since a reference to a local
// one would dangle after the return.
const SettingsObject& ObjectOf(const SettingsValue* v)
{
    EXPECT_NE(v, nullptr);
    static const SettingsObject empty;
    if (v == nullptr || !v->Is<SettingsObject>()) {
        ADD_FAILURE() << "not an object";
        return empty;
    }
    return *v->As<SettingsObject>();
}

} // namespace

TEST(SettingsSerializer, GoldenFileReadsToTheExpectedObjectsAndWritesBackByteForByte)
{
    const std::string golden = testsupport::ReadFile(testsupport::FixturePath("settings/golden.xml"));
    ASSERT_FALSE(golden.empty());
    SettingsDocument doc = SettingsSerializer::Read(golden);
    ASSERT_TRUE(doc.Quarlo && doc.App);
    EXPECT_TRUE(doc.GameDataError.empty());

    const QuarloSettings& q = *doc.Quarlo;
    EXPECT_EQ(q.AllTimeRankFlag, 1);
    EXPECT_EQ(q.EncryptionValidationCheck, 203042930);
    EXPECT_FALSE(q.MusicEnabled);
    EXPECT_FLOAT_EQ(q.MusicVolume, 0.25f);
    EXPECT_EQ(q.PlayerId, "k3v9q0m2z8x1c7b4");
    EXPECT_EQ(q.PlayerName, "NeatPirate42");
    EXPECT_TRUE(q.SFXEnabled);
    EXPECT_FLOAT_EQ(q.SFXVolume, 0.75f);
    EXPECT_EQ(q.WeeklyRankFlag, -1);

    const AppSettings& a = *doc.App;
    EXPECT_EQ(a.BackgroundStyleIndex, 2);
    EXPECT_EQ(a.DominoStyleIndex, 3);
    EXPECT_EQ(a.FeedbackHelperLaunchCount, 4);
    EXPECT_TRUE(a.FeedbackHelperReviewed);
    EXPECT_EQ(a.GameType, VelmoraGameType::Draw);
    EXPECT_EQ(a.GamesPlayed, 12);
    EXPECT_EQ(a.GamesWins, 7);
    EXPECT_FALSE(a.HasAskedForBlockTutorial);
    EXPECT_TRUE(a.HasAskedForDrawTutorial);
    EXPECT_TRUE(a.HasAskedForMugginsTutorial);
    EXPECT_EQ(a.PlayerCount, 3);
    // & and < cannot stand bare in XML text, so the first name is unescaped by the reader and must
    // be escaped again by the writer for the byte comparison at the end to hold.
    EXPECT_EQ(a.PlayerNames, (std::vector<std::string>{"Ann & Bo <3", "Robert", "Jeff", "Katie"}));
    EXPECT_FALSE(a.ReviewedGameAlready);
    ASSERT_TRUE(a.SessionCounterLastSessionStart.has_value());
    using namespace std::chrono;
    // Adds the time of day 09:26:53 and then 5897932 ticks to the calendar day, so the exact
    // comparison fails if the reader drops the part below a second.
    const SettingsDateTime expectedStart = SettingsDateTime(sys_days(2026y / March / 14)) + hours(9) +
                                           minutes(26) + seconds(53) + SettingsTicks(5897932);
    EXPECT_EQ(*a.SessionCounterLastSessionStart, expectedStart);
    EXPECT_EQ(a.SessionCounterNumSessions, 9);
    EXPECT_FALSE(a.ShownTutorialAlready);
    EXPECT_TRUE(a.StartOnGameScreen);
    EXPECT_EQ(a.VictoryLimit, VelmoraVictoryLimit::TwoHundred);

    // The saved game: entries in file order with their contracts.
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.CurrentGameData) {
        keys.push_back(key);
    }
    // Comparing whole vectors fixes the order and the number of entries too. The order has to
    // survive reading, or the writer could not reproduce the file.
    EXPECT_EQ(keys, (std::vector<std::string>{"GameInProgress", "deck", "gameState",
                                              "availableHumanPlayerTiles", "limit", "gameType", "players",
                                              "spinner", "NextLeftPosition", "lastMoveTile"}));
    EXPECT_EQ(*a.CurrentGameData.Find("GameInProgress"), SettingsValue(true));
    EXPECT_EQ(*a.CurrentGameData.Find("limit"), SettingsValue(int32_t{100}));
    // The key is there and holds no value. That differs from an absent key, for which Find returns
    // null.
    EXPECT_TRUE(a.CurrentGameData.Find("spinner")->IsNone());
    const auto* state = a.CurrentGameData.Find("gameState")->As<SettingsEnum>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Member, "AskForPlayerMove");
    EXPECT_EQ(state->Namespace, SettingsContracts::NS_GAME_MODEL);
    const auto* gameType = a.CurrentGameData.Find("gameType")->As<SettingsEnum>();
    ASSERT_NE(gameType, nullptr);
    EXPECT_EQ(gameType->Namespace, SettingsContracts::NS_QUARLO);
    const auto* deck = a.CurrentGameData.Find("deck")->As<SettingsList>();
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(deck->Items.size(), 2u);
    const SettingsObject& first = ObjectOf(&deck->Items[0]);
    EXPECT_TRUE(first.Find("TilePosition")->IsNone());
    EXPECT_EQ(*ObjectOf(first.Find("top")).Find("value"), SettingsValue(int32_t{0}));
    EXPECT_EQ(*ObjectOf(first.Find("bottom")).Find("value"), SettingsValue(int32_t{5}));
    const SettingsObject& next = ObjectOf(a.CurrentGameData.Find("NextLeftPosition"));
    const SettingsObject& position = ObjectOf(next.Find("Position"));
    EXPECT_EQ(*position.Find("X"), SettingsValue(-2.5f));
    EXPECT_EQ(next.Find("Direction")->As<SettingsEnum>()->Member, "BottomRight");
    const auto* players = a.CurrentGameData.Find("players")->As<SettingsList>();
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(*ObjectOf(&players->Items[0]).Find("name"), SettingsValue("Ann & Bo <3"));

    // A difference in order, escaping or whitespace fails here even when the objects above were
    // read correctly.
    EXPECT_EQ(SettingsSerializer::Write(doc.Quarlo.get(), doc.App.get()), golden);
}

TEST(SettingsSerializer, TextXmlCannotHoldIsDroppedSoTheFileReadsBack)
{
    QuarloSettings q;
    AppSettings a;
    // The literal is cut after \x01 and \x1f because a hex escape takes in every hex digit that
    // follows: \x01b would be a single character. The two control characters and the lone \xff are
    // lost on the way, while \r, \n, \t and the valid UTF-8 pair \xc3\xa9 come back.
    a.PlayerNames[1] = std::string("Ro\x01"
                                   "b\x1f"
                                   "ert\r\n\t") +
                       "\xff" + "\xc3\xa9";
    a.CurrentGameData.Set("name\x02", SettingsValue(std::string("x\x0by")));
    a.CurrentGameData.Set("name", SettingsValue("second")); // the same key once written
    const std::string xml = SettingsSerializer::Write(&q, &a);
    SettingsDocument doc = SettingsSerializer::Read(xml);
    ASSERT_TRUE(doc.App);
    EXPECT_EQ(doc.App->PlayerNames[1], "Robert\r\n\t\xc3\xa9");
    ASSERT_NE(doc.App->CurrentGameData.Find("name"), nullptr);
    // Without its \x02 the first key equals the second, and of the two the entry set first is
    // kept, with its own \x0b gone: x\x0by becomes xy.
    EXPECT_EQ(*doc.App->CurrentGameData.Find("name"), SettingsValue("xy"));
    EXPECT_EQ(doc.App->CurrentGameData.Size(), 1u);
    // Bytes that are not UTF-8 in a file are dropped when read, so what was
    // read can always be written again.
    const std::string bad = SettingsSerializer::Write(&q, &a);
    std::string withInvalid = bad;
    // Katie is the default fourth name, so the search finds it in the written text. The stray byte
    // goes into the file text itself, which tests the reader without the writer in between.
    withInvalid.replace(withInvalid.find("Katie"), 5, "Ka\xfftie");
    EXPECT_EQ(SettingsSerializer::Read(withInvalid).App->PlayerNames[3], "Katie");
}

// The document leaves out most members, gives PlayerNames as nil and has no saved game at all. The
// two classes differ in what an omitted plain member becomes: QuarloSettings keeps its
// constructor's value, AppSettings gets zero.
TEST(SettingsSerializer, MissingMembersTakeDefaultsAndMissingCollectionsAreNeverNone)
{
    const std::string xml =
        "<ArrayOfanyType xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\" "
        "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<anyType i:type=\"q:QuarloSettings\" xmlns:q=\"http://schemas.datacontract.org/2004/07/Quarlo\">"
        "<q:PlayerId>abc</q:PlayerId></anyType>"
        "<anyType i:type=\"q:AppSettings\" xmlns:q=\"http://schemas.datacontract.org/2004/07/Quarlo\">"
        "<q:GamesWins>3</q:GamesWins><q:PlayerNames i:nil=\"true\"/></anyType>"
        "</ArrayOfanyType>";
    SettingsDocument doc = SettingsSerializer::Read(xml);
    ASSERT_TRUE(doc.Quarlo && doc.App);
    EXPECT_EQ(doc.Quarlo->PlayerId, "abc");
    EXPECT_FLOAT_EQ(doc.Quarlo->SFXVolume, 0.5f); // constructed, then read
    EXPECT_EQ(doc.App->GamesWins, 3);
    EXPECT_EQ(doc.App->PlayerCount, 0); // not constructed: missing is zero
    // Nil is not kept as an empty list: the default names take its place.
    EXPECT_EQ(doc.App->PlayerNames, game::model::DefaultPlayerNames());
    EXPECT_TRUE(doc.App->CurrentGameData.Empty());
}

// Set accepts both values and the refusal comes from Write, so a value with an unknown contract
// can sit in memory until it is saved.
TEST(SettingsSerializer, WriterRefusesValuesOfUnknownContracts)
{
    QuarloSettings q;
    AppSettings a;
    a.CurrentGameData.Set("x",
                          SettingsValue(SettingsObject{"Spaceship", SettingsContracts::NS_GAME_MODEL, {}}));
    EXPECT_THROW(SettingsSerializer::Write(&q, &a), std::invalid_argument);
    a.CurrentGameData.Set(
        "x", SettingsValue(SettingsEnum{"TileDirection", SettingsContracts::NS_GAME_MODEL, "Up"}));
    EXPECT_THROW(SettingsSerializer::Write(&q, &a), std::invalid_argument);
}

// Each value below a dictionary item resolves its prefixes through the item's
// attributes: an item holding thousands would cost each value a walk of them all.
TEST(SettingsSerializer, ADictionaryItemHoldsNoMoreAttributesThanAnyElement)
{
    const std::string golden = testsupport::ReadFile(testsupport::FixturePath("settings/golden.xml"));
    const std::string item = "<KeyValueOfstringanyType";
    // Finds the first item, which in the golden file is the one with the key GameInProgress; that
    // is why this key is looked up after each read.
    const size_t at = golden.find(item);
    ASSERT_NE(at, std::string::npos);
    // Puts the attributes straight after the tag name, in a fresh copy of the golden text. Their
    // names differ, a0, a1 and so on, because XML forbids an attribute name twice in one element.
    auto withAttributes = [&](int count) {
        std::string attributes;
        for (int i = 0; i < count; ++i)
            attributes += " a" + std::to_string(i) + "=\"\"";
        return std::string(golden).insert(at + item.size(), attributes);
    };
    SettingsDocument fewest = SettingsSerializer::Read(withAttributes(32));
    EXPECT_TRUE(fewest.GameDataError.empty()) << fewest.GameDataError;
    EXPECT_NE(fewest.App->CurrentGameData.Find("GameInProgress"), nullptr);
    // One attribute more tips the item over the limit. Read does not throw: App is still returned,
    // with the reason in GameDataError and without the entry.
    SettingsDocument tooMany = SettingsSerializer::Read(withAttributes(33));
    EXPECT_EQ(tooMany.GameDataError, "too many attributes");
    EXPECT_EQ(tooMany.App->CurrentGameData.Find("GameInProgress"), nullptr);
}

TEST(SettingsSerializer, TextBetweenElementsIsRejectedButLayoutWhitespaceIsNot)
{
    const std::string head =
        "<ArrayOfanyType xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\" "
        "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">";
    const std::string quarlo =
        "<anyType i:type=\"q:QuarloSettings\" xmlns:q=\"http://schemas.datacontract.org/2004/07/Quarlo\">"
        "<q:PlayerId>abc</q:PlayerId></anyType>";
    const std::string app =
        "<anyType i:type=\"q:AppSettings\" xmlns:q=\"http://schemas.datacontract.org/2004/07/Quarlo\">"
        "<q:GamesWins>3</q:GamesWins></anyType>";
    const std::string tail = "</ArrayOfanyType>";

    EXPECT_EQ(SettingsSerializer::Read(" \n" + head + "\n\t" + quarlo + "\r\n" + app + " " + tail + "\n")
                  .App->GamesWins,
              3);

    const struct {
        const char* Name;
        std::string Xml;
        const char* Message;
    } cases[] = {
        {"before the root", "<![CDATA[x]]>" + head + quarlo + app + tail, "text outside the root element"},
        {"in the root array", head + quarlo + "x" + app + tail, "text where elements are expected"},
        {"as character data in the root array", head + quarlo + "<![CDATA[x]]>" + app + tail,
         "text where elements are expected"},
        {"between members",
         head + quarlo +
             "<anyType i:type=\"q:AppSettings\" xmlns:q=\"http://schemas.datacontract.org/2004/07/Quarlo\">"
             "x<q:GamesWins>3</q:GamesWins></anyType>" +
             tail,
         "text where elements are expected"},
    };
    // A read that succeeds is reported under the case's name. An exception of another type passes
    // the handler and fails the test through the framework.
    for (const auto& c : cases) {
        try {
            SettingsSerializer::Read(c.Xml);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const SettingsFormatError& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Name;
        }
    }
}
