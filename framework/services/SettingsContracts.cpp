/*
 * Holds the table of data contracts that the settings serializer writes and reads by. A single
 * registry is built on first use: it maps names to contracts, then lists the subset a value may
 * name as its own type. Contracts refer to one another by name, so they can be added in any order
 * and are resolved when used. The lookups return pointers into that registry, which stay valid and
 * can be compared by address.
 */
#include "framework/services/SettingsContracts.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "game/model/SavedNames.h"

namespace framework::services {
namespace {

using C = SettingsContracts;
using Contract = SettingsContracts::Contract;
using Kind = SettingsContracts::Kind;

// All primitives share the schema namespace. Just string is registered as nullable, so a nil int
// or boolean is refused unless the member that holds it is marked nullable itself.
Contract Primitive(Kind kind, std::string name, bool nullable = false)
{
    Contract c;
    c.ContractKind = kind;
    c.Name = std::move(name);
    c.Namespace = C::NS_SCHEMA;
    c.Nullable = nullable;
    return c;
}

Contract Object(std::string name, std::string ns, bool nullable, std::vector<C::Member> members)
{
    Contract c;
    c.ContractKind = Kind::Object;
    c.Name = std::move(name);
    c.Namespace = std::move(ns);
    c.Nullable = nullable;
    // Comparison is by byte, so capitals come before lower-case letters: Tile's members end up as
    // TilePosition, bottom, top. The writer emits members in this order, whatever order the table
    // below lists them in.
    std::sort(members.begin(), members.end(),
              [](const C::Member& a, const C::Member& b) { return a.Name < b.Name; });
    c.Members = std::move(members);
    return c;
}

Contract Enumeration(std::string name, std::string ns, std::vector<std::string> members)
{
    Contract c;
    c.ContractKind = Kind::Enum;
    c.Name = std::move(name);
    c.Namespace = std::move(ns);
    // The position in this list is the enumeration's numeric value, and the first entry is the
    // default for an absent member. Reordering the names would change what saved values mean.
    c.EnumMembers = std::move(members);
    return c;
}

// An enumeration of the rules, with the members their saved-name table holds.
template <class E> Contract Enumeration(std::string ns)
{
    using Table = game::model::SavedNames<E>;
    // Taking the names from the saved-name table keeps one list for the rules and the file.
    return Enumeration(std::string(Table::TYPE), std::move(ns),
                       {Table::MEMBERS.begin(), Table::MEMBERS.end()});
}

Contract List(std::string itemType, std::string ns)
{
    Contract c;
    c.ContractKind = Kind::List;
    // "Tile" gives the contract "ArrayOfTile" with items named "Tile". The namespace is the list's
    // own and may differ from the item's: ArrayOfint lives in NS_ARRAYS while int lives in
    // NS_SCHEMA.
    c.Name = "ArrayOf" + itemType;
    c.Namespace = std::move(ns);
    c.Nullable = true;
    c.ItemName = itemType;
    c.ItemType = itemType;
    return c;
}

// Known points into ByName. Map nodes do not move when others are added, so the pointers hold for
// the registry's life. The transparent comparator allows lookup by string_view without building a
// string.
struct Registry {
    std::map<std::string, Contract, std::less<>> ByName;
    std::vector<const Contract*> Known;

    void Add(Contract c)
    {
        // The name is copied first because c is moved into the map on the next line. emplace keeps
        // the earlier contract if a name is added twice.
        std::string name = c.Name;
        ByName.emplace(std::move(name), std::move(c));
    }

    Registry()
    {
        Contract any;
        any.ContractKind = Kind::AnyType;
        any.Name = "anyType";
        any.Namespace = C::NS_SCHEMA;
        any.Nullable = true;
        Add(any);
        Add(Primitive(Kind::Boolean, "boolean"));
        Add(Primitive(Kind::Int, "int"));
        Add(Primitive(Kind::Long, "long"));
        Add(Primitive(Kind::Float, "float"));
        Add(Primitive(Kind::Double, "double"));
        Add(Primitive(Kind::String, "string", true));
        Add(Primitive(Kind::DateTime, "dateTime"));

        // These names must match the ones used in SettingsSerializer's ToObject and
        // QuarloFromObject. The third field of an entry lets that member be nil.
        Add(Object("QuarloSettings", C::NS_QUARLO, true,
                   {{"AllTimeRankFlag", "int"},
                    {"EncryptionValidationCheck", "int"},
                    {"MusicEnabled", "boolean"},
                    {"MusicVolume", "float"},
                    {"PlayerId", "string", true},
                    {"PlayerName", "string", true},
                    {"SFXEnabled", "boolean"},
                    {"SFXVolume", "float"},
                    {"WeeklyRankFlag", "int"}}));
        // SessionCounterLastSessionStart is marked nullable although dateTime is not, because a
        // player may have no counted session yet.
        Add(Object("AppSettings", C::NS_QUARLO, true,
                   {{"BackgroundStyleIndex", "int"},
                    {"CurrentGameData", "ArrayOfKeyValueOfstringanyType", true},
                    {"DominoStyleIndex", "int"},
                    {"FeedbackHelperLaunchCount", "int"},
                    {"FeedbackHelperReviewed", "boolean"},
                    {"GameType", "VelmoraGameType"},
                    {"GamesPlayed", "int"},
                    {"GamesWins", "int"},
                    {"HasAskedForBlockTutorial", "boolean"},
                    {"HasAskedForDrawTutorial", "boolean"},
                    {"HasAskedForMugginsTutorial", "boolean"},
                    {"PlayerCount", "int"},
                    {"PlayerNames", "ArrayOfstring", true},
                    {"ReviewedGameAlready", "boolean"},
                    {"SessionCounterLastSessionStart", "dateTime", true},
                    {"SessionCounterNumSessions", "int"},
                    {"ShownTutorialAlready", "boolean"},
                    {"StartOnGameScreen", "boolean"},
                    {"VictoryLimit", "VelmoraVictoryLimit"}}));
        Add(Enumeration<game::model::VelmoraGameType>(C::NS_QUARLO));
        Add(Enumeration<game::model::VelmoraVictoryLimit>(C::NS_QUARLO));
        Add(Object("ScoreRecord", C::NS_QUARLO, true,
                   {{"Name", "string", true},
                    {"PlayerId", "string", true},
                    {"Rank", "int"},
                    {"Score", "long"},
                    {"Time", "dateTime"}}));

        // Member names are the element names in the file. With WeeeklyRank spelled any other way,
        // a saved value would not match and would be skipped as unknown.
        Add(Object("RankingRecord", C::NS_QUARLO, true,
                   {{"AllTimeRank", "int"},
                    {"GamesPlayed", "int"},
                    {"HighScore", "long"},
                    {"LastUpdated", "dateTime"},
                    {"TotalScores", "int"},
                    {"WeeeklyRank", "int"}}));

        // ItemType stays empty: the serializer handles the Key and Value of an entry itself, as a
        // string and an anyType.
        Contract dictionary;
        dictionary.ContractKind = Kind::Dictionary;
        dictionary.Name = "ArrayOfKeyValueOfstringanyType";
        dictionary.Namespace = C::NS_ARRAYS;
        dictionary.Nullable = true;
        dictionary.ItemName = "KeyValueOfstringanyType";
        Add(dictionary);
        Add(List("string", C::NS_ARRAYS));
        Add(List("int", C::NS_ARRAYS));
        Add(List("ScoreRecord", C::NS_QUARLO));

        // The one object contract that is not nullable. An absent Position is therefore written as
        // a Vector2 with X and Y 0 instead of nil.
        Add(Object("Vector2", C::NS_VECTOR, false, {{"X", "float"}, {"Y", "float"}}));
        Add(Object("TileEnd", C::NS_GAME_MODEL, true, {{"value", "int"}}));
        Add(Object(
            "Tile", C::NS_GAME_MODEL, true,
            {{"TilePosition", "TilePosition", true}, {"bottom", "TileEnd", true}, {"top", "TileEnd", true}}));
        Add(Object(
            "TilePosition", C::NS_GAME_MODEL, true,
            {{"Direction", "TileDirection"}, {"Orientation", "TileOrientation"}, {"Position", "Vector2"}}));
        Add(Object("Player", C::NS_GAME_MODEL, true,
                   {{"hand", "ArrayOfTile", true},
                    {"isHuman", "boolean"},
                    {"name", "string", true},
                    {"points", "int"},
                    {"roundPoints", "int"}}));
        // Known so that the type list stays complete; nothing stores a whole
        // board, so its members (if any appear) are skipped.
        Add(Object("GameBoard", C::NS_GAME_MODEL, true, {}));
        Add(List("Tile", C::NS_GAME_MODEL));
        Add(List("TilePosition", C::NS_GAME_MODEL));
        Add(List("Player", C::NS_GAME_MODEL));
        Add(Enumeration<game::model::TileDirection>(C::NS_GAME_MODEL));
        Add(Enumeration<game::model::TileOrientation>(C::NS_GAME_MODEL));
        Add(Enumeration<game::model::VelmoraGameState>(C::NS_GAME_MODEL));
        Add(Enumeration<game::model::TutorialState>(C::NS_GAME_MODEL));

        // The types a settings value may name, in this order; each is listed once.
        for (const char* name : {"QuarloSettings", "AppSettings", "ArrayOfint", "ArrayOfScoreRecord",
                                 "Vector2", "Tile", "TileEnd", "TileDirection", "TilePosition",
                                 "ArrayOfTilePosition", "ArrayOfTile", "Player", "ArrayOfPlayer", "GameBoard",
                                 "VelmoraGameState", "VelmoraGameType", "TutorialState", "RankingRecord"}) {
            // at() throws if a name in this list has no contract, so the loop has to follow all
            // the Add calls.
            const Contract* c = &ByName.at(name);
            if (std::find(Known.begin(), Known.end(), c) == Known.end()) {
                Known.push_back(c);
            }
        }
    }
};

// Built once, on the first lookup, and constant afterwards.
const Registry& TheRegistry()
{
    static const Registry registry;
    return registry;
}

} // namespace

const SettingsContracts::Contract* SettingsContracts::ByName(std::string_view name)
{
    const Registry& r = TheRegistry();
    auto it = r.ByName.find(name);
    // A given name yields the same address every time. The writer relies on this when it compares
    // contracts by pointer to decide whether a type must be named.
    return it == r.ByName.end() ? nullptr : &it->second;
}

const SettingsContracts::Contract* SettingsContracts::KnownType(std::string_view ns, std::string_view name)
{
    const Contract* c = ByName(name);
    // Both parts of the qualified name must agree: "int" is found with NS_SCHEMA but not with
    // NS_ARRAYS.
    if (c == nullptr || c->Namespace != ns) {
        return nullptr;
    }
    switch (c->ContractKind) {
    case Kind::Boolean:
    case Kind::Int:
    case Kind::Long:
    case Kind::Float:
    case Kind::Double:
    case Kind::String:
    case Kind::DateTime:
        return c;
    default:
        break;
    }
    // Having a contract is not enough here. ArrayOfstring, VelmoraVictoryLimit and the dictionary
    // can be the declared type of a member, but a value cannot name them, so they give nullptr.
    const auto& known = TheRegistry().Known;
    return std::find(known.begin(), known.end(), c) != known.end() ? c : nullptr;
}

const std::vector<const SettingsContracts::Contract*>& SettingsContracts::SerializationTypes()
{
    return TheRegistry().Known;
}

} // namespace framework::services
