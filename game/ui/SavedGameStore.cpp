/*
 * Converts a SavedGame to typed settings entries and back. Save passes the game through the From
 * helpers and sets one entry per field; Load runs the matching To readers, which check stored type
 * names and throw LoadError at the first mismatch, and turns that into an empty result with a
 * message. The board's repeated fields go through key arrays and a table of pointers that both
 * directions share, so a key and its field must keep the same index. Restore chains Load with the
 * saved game's own step into the model.
 */
#include "game/ui/SavedGameStore.h"

#include <iostream>
#include <stdexcept>

#include "framework/services/SettingsContracts.h"
#include "game/model/SavedNames.h"

namespace game::ui {
namespace {

using namespace framework::services;
using namespace game::model;

const std::string GM = SettingsContracts::NS_GAME_MODEL;

// Marks stored data that cannot be read. Load catches this type alone, so an exception of another
// kind passes through to its caller.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A rules enumeration as stored: its saved name, in its contract's namespace.
template <class E> SettingsEnum Enum(E value)
{
    const std::string type(SavedNames<E>::TYPE);
    const std::string_view name = SavedName(value);
    const SettingsContracts::Contract* contract = SettingsContracts::ByName(type);
    // Throws instead of storing a name that EnumFrom could not turn back into a value. This is not
    // a LoadError, since here the fault lies in the game being saved and not in stored data.
    if (name.empty() || contract == nullptr) {
        throw std::invalid_argument("value outside " + type);
    }
    return SettingsEnum{type, contract->Namespace, std::string(name)};
}

template <class E> E EnumFrom(const SettingsValue& v, const std::string& what)
{
    const std::string type(SavedNames<E>::TYPE);
    const auto* e = v.As<SettingsEnum>();
    // The type name is compared before the member, so a TileOrientation stored under a direction
    // key is refused even if both enumerations had a member of that name.
    if (e == nullptr || e->TypeName != type) {
        throw LoadError(what + " is not a " + type);
    }
    if (const std::optional<E> value = FromSavedName<E>(e->Member)) {
        return *value;
    }
    throw LoadError(what + ": unknown member " + e->Member);
}

// ----------------------------------------------------------------- to values

SettingsValue FromEnd(const TileEnd& e)
{
    // Cast to int32_t because IntOf accepts exactly that type when the end is read back.
    return SettingsObject{"TileEnd", GM, {{"value", int32_t(e.Value())}}};
}

// A missing end becomes a none value under its key, not a missing key: Load requires the key, and
// ToEnd turns none back into nullopt.
SettingsValue FromEnd(const std::optional<TileEnd>& e)
{
    return e ? FromEnd(*e) : SettingsValue{};
}

SettingsValue FromPosition(const std::optional<TilePosition>& p)
{
    if (!p) {
        return {};
    }
    return SettingsObject{"TilePosition",
                          GM,
                          {{"Direction", Enum(p->Direction)},
                           {"Orientation", Enum(p->Orientation)},
                           {"Position", SettingsObject{"Vector2",
                                                       SettingsContracts::NS_VECTOR,
                                                       {{"X", p->Position.X}, {"Y", p->Position.Y}}}}}};
}

SettingsValue FromTile(const Tile& t)
{
    return SettingsObject{"Tile",
                          GM,
                          {{"TilePosition", FromPosition(t.TilePosition)},
                           {"bottom", FromEnd(t.bottom)},
                           {"top", FromEnd(t.top)}}};
}

SettingsValue FromTile(const std::optional<Tile>& t)
{
    return t ? FromTile(*t) : SettingsValue{};
}

// Needs only iteration over Tile, so the deck, the hands and both chains can share it. An empty
// container gives an empty list and not a none value, which ToTiles would refuse.
template <class Container> SettingsValue FromTiles(const Container& tiles)
{
    SettingsList list{"ArrayOfTile", GM, {}};
    for (const Tile& t : tiles) {
        list.Items.push_back(FromTile(t));
    }
    return list;
}

SettingsValue FromPlayer(const Player& p)
{
    return SettingsObject{"Player",
                          GM,
                          {{"hand", FromTiles(p.hand)},
                           {"isHuman", p.isHuman},
                           {"name", p.name},
                           {"points", int32_t(p.points)},
                           {"roundPoints", int32_t(p.roundPoints)}}};
}

// ----------------------------------------------------------------- from values

const SettingsValue& Required(const SettingsDictionary& d, const char* key)
{
    // A key that is present with a none value passes here; the reader that receives the value
    // decides whether none is allowed. The caller gets a reference to the value Find points at,
    // not a copy, so the dictionary must stay unchanged while it is in use.
    const SettingsValue* v = d.Find(key);
    if (v == nullptr) {
        throw LoadError(std::string("entry \"") + key + "\" missing");
    }
    return *v;
}

const SettingsObject& ObjectOf(const SettingsValue& v, const char* type, const std::string& what)
{
    const auto* o = v.As<SettingsObject>();
    // Refuses a none value and an object of another contract alike, so callers can go straight on
    // to MemberOf.
    if (o == nullptr || o->TypeName != type) {
        throw LoadError(what + " is not a " + type);
    }
    return *o;
}

const SettingsValue& MemberOf(const SettingsObject& o, const char* name, const std::string& what)
{
    const SettingsValue* v = o.Find(name);
    if (v == nullptr) {
        throw LoadError(what + " lacks " + name);
    }
    return *v;
}

int IntOf(const SettingsValue& v, const std::string& what)
{
    // As yields a pointer to the held value or null, so a number stored as another type is
    // refused, not converted.
    const auto* i = v.As<int32_t>();
    if (i == nullptr) {
        throw LoadError(what + " is not an integer");
    }
    return *i;
}

bool BoolOf(const SettingsValue& v, const std::string& what)
{
    const auto* b = v.As<bool>();
    if (b == nullptr) {
        throw LoadError(what + " is not a boolean");
    }
    return *b;
}

std::optional<TileEnd> ToEnd(const SettingsValue& v, const std::string& what)
{
    if (v.IsNone()) {
        return std::nullopt;
    }
    // The same name is handed down through the nested checks, so a bad value deep inside is
    // reported under its entry: text in the value of openTop gives "openTop is not an integer".
    return TileEnd(IntOf(MemberOf(ObjectOf(v, "TileEnd", what), "value", what), what));
}

std::optional<TilePosition> ToPosition(const SettingsValue& v, const std::string& what)
{
    if (v.IsNone()) {
        return std::nullopt;
    }
    const SettingsObject& o = ObjectOf(v, "TilePosition", what);
    TilePosition p;
    p.Direction = EnumFrom<TileDirection>(MemberOf(o, "Direction", what), what);
    p.Orientation = EnumFrom<TileOrientation>(MemberOf(o, "Orientation", what), what);
    const SettingsObject& vec = ObjectOf(MemberOf(o, "Position", what), "Vector2", what);
    const auto* x = MemberOf(vec, "X", what).As<float>();
    const auto* y = MemberOf(vec, "Y", what).As<float>();
    // Both coordinates must be held as floats; an integer X is refused just as a missing number
    // is.
    if (x == nullptr || y == nullptr) {
        throw LoadError(what + ": position is not two numbers");
    }
    p.Position = BoardVector{*x, *y};
    return p;
}

std::optional<Tile> ToTile(const SettingsValue& v, const std::string& what)
{
    // None stands for no tile, which the spinner and the last move may be. ToTiles refuses it for
    // the items of a list.
    if (v.IsNone()) {
        return std::nullopt;
    }
    const SettingsObject& o = ObjectOf(v, "Tile", what);
    const auto top = ToEnd(MemberOf(o, "top", what), what);
    const auto bottom = ToEnd(MemberOf(o, "bottom", what), what);
    // ToEnd gives nullopt for a none half without throwing, so this check must come before the two
    // Value calls below.
    if (!top || !bottom) {
        throw LoadError(what + ": a tile without halves");
    }
    Tile t(top->Value(), bottom->Value());
    // The position may be absent. An absent member leaves the tile as constructed, while a none
    // value assigns an empty position.
    const SettingsValue* position = o.Find("TilePosition");
    if (position != nullptr) {
        t.TilePosition = ToPosition(*position, what);
    }
    return t;
}

std::vector<Tile> ToTiles(const SettingsValue& v, const std::string& what)
{
    const auto* list = v.As<SettingsList>();
    if (list == nullptr || list->TypeName != "ArrayOfTile") {
        throw LoadError(what + " is not a list of tiles");
    }
    std::vector<Tile> tiles;
    for (const SettingsValue& item : list->Items) {
        auto t = ToTile(item, what);
        if (!t) {
            throw LoadError(what + " holds an empty tile");
        }
        tiles.push_back(*t);
    }
    return tiles;
}

// These arrays run parallel to the pointer arrays that Fields fills: index 2 is openLeft and
// pointsLeft in both. Swapping two keys here without swapping their fields would load old files
// into the wrong fields with no error, as the types still match.
const char* const END_KEYS[] = {"openTop", "openBottom", "openLeft", "openRight"};
const char* const POINT_KEYS[] = {"pointsTop", "pointsBottom", "pointsLeft", "pointsRight"};
const char* const POSITION_KEYS[] = {
    "NextTopPosition",  "NextTopDoublePosition",  "NextBottomPosition", "NextBottomDoublePosition",
    "NextLeftPosition", "NextLeftDoublePosition", "NextRightPosition",  "NextRightDoublePosition"};
// The spelling of the keys is part of the stored format. A corrected spelling would not be found
// in files already written, and Required would then reject the whole game.
const char* const FLAG_KEYS[] = {"inverseLeftDirection",      "inverseRightDirection",
                                 "inverseTopDirection",       "inverseBottomDirection",
                                 "doubleLeftChangsDirection", "doubleRightChangsDirection",
                                 "doubleTopChangsDirection",  "doubleBottomChangsDirection"};
const char* const DIRECTION_KEYS[] = {"horiontalChainRightEndDirection", "horiontalChainLeftEndDirection",
                                      "verticalChainTopEndDirection", "verticalChainBottomEndDirection"};

// Holds pointers into one board, so that Save and Load can loop over the same table, one reading
// and the other writing. It is valid only while that board lives and stays in place.
struct BoardFields {
    std::optional<TileEnd>* Ends[4];
    int* Points[4];
    std::optional<TilePosition>* Positions[8];
    bool* Flags[8];
    TileDirection* Directions[4];
};

template <class Board> auto Fields(Board& b)
{
    return BoardFields{
        {&b.openTop, &b.openBottom, &b.openLeft, &b.openRight},
        {&b.pointsTop, &b.pointsBottom, &b.pointsLeft, &b.pointsRight},
        {&b.NextTopPosition, &b.NextTopDoublePosition, &b.NextBottomPosition, &b.NextBottomDoublePosition,
         &b.NextLeftPosition, &b.NextLeftDoublePosition, &b.NextRightPosition, &b.NextRightDoublePosition},
        {&b.inverseLeftDirection, &b.inverseRightDirection, &b.inverseTopDirection, &b.inverseBottomDirection,
         &b.doubleLeftChangsDirection, &b.doubleRightChangsDirection, &b.doubleTopChangsDirection,
         &b.doubleBottomChangsDirection},
        {&b.horiontalChainRightEndDirection, &b.horiontalChainLeftEndDirection,
         &b.verticalChainTopEndDirection, &b.verticalChainBottomEndDirection}};
}

} // namespace

void SavedGameStore::Save(const SavedGame& g, SettingsDictionary& d)
{
    d.Set("GameInProgress", g.GameInProgress);
    d.Set("deck", FromTiles(g.Deck));
    d.Set("gameState", Enum(g.GameState));
    SettingsList indices{"ArrayOfint", SettingsContracts::NS_ARRAYS, {}};
    for (int i : g.AvailableHumanPlayerTiles) {
        indices.Items.emplace_back(int32_t(i));
    }
    d.Set("availableHumanPlayerTiles", std::move(indices));
    d.Set("activePlayerIndex", int32_t(g.ActivePlayerIndex));
    SettingsList players{"ArrayOfPlayer", GM, {}};
    for (const Player& p : g.Players) {
        players.Items.push_back(FromPlayer(p));
    }
    d.Set("players", std::move(players));
    d.Set("limit", int32_t(g.Limit));
    d.Set("gameType", Enum(g.GameType));
    d.Set("roundNumber", int32_t(g.RoundNumber));
    // An unset tutorial state is written as None, so it comes back from Load as a set value of
    // None and not as unset.
    d.Set("tutorialState", Enum(g.TutorialState.value_or(TutorialState::None)));

    // Fields takes the addresses of members as pointers to non-const, which the const game cannot
    // give. The copy supplies them, and must outlive the loops below.
    GameBoard board = g.Board;
    const BoardFields f = Fields(board);
    d.Set("spinner", FromTile(board.spinner));
    d.Set("horizontalChain", FromTiles(board.horizontalChain));
    d.Set("verticalChain", FromTiles(board.verticalChain));
    for (int i = 0; i < 4; ++i)
        d.Set(END_KEYS[i], FromEnd(*f.Ends[i]));
    for (int i = 0; i < 4; ++i)
        d.Set(POINT_KEYS[i], int32_t(*f.Points[i]));
    for (int i = 0; i < 8; ++i)
        d.Set(POSITION_KEYS[i], FromPosition(*f.Positions[i]));
    for (int i = 0; i < 8; ++i)
        d.Set(FLAG_KEYS[i], *f.Flags[i]);
    for (int i = 0; i < 4; ++i)
        d.Set(DIRECTION_KEYS[i], Enum(*f.Directions[i]));
    d.Set("IsLeftEndEnable", board.IsLeftEndEnable);
    d.Set("IsRightEndEnable", board.IsRightEndEnable);
    d.Set("lastMoveTile", FromTile(g.LastMoveTile));
    // The entry is written even without a winner, as -1, so a winner from an earlier save in the
    // same dictionary is replaced. Load takes seats from 0 up: 2 comes back as seat 2, -1 as no
    // winner.
    d.Set(ROUND_WINNER_KEY, int32_t(g.RoundWinnerIndex.value_or(-1)));
}

// Fills a local game and hands it out only when each reader has succeeded. The first LoadError
// abandons it, so a caller does not see a half-read game.
std::optional<SavedGame> SavedGameStore::Load(const SettingsDictionary& d, std::string& error)
{
    // Cleared first because an empty result with an empty error means there is no game, and an old
    // message would turn that into a failure.
    error.clear();
    // Only the presence of the key counts here. A stored false still goes on to load the rest and
    // is kept in the game.
    if (!d.Contains("GameInProgress")) {
        return std::nullopt;
    }
    try {
        SavedGame g;
        g.GameInProgress = BoolOf(Required(d, "GameInProgress"), "GameInProgress");
        g.Deck = ToTiles(Required(d, "deck"), "deck");
        const SettingsValue& indices = Required(d, "availableHumanPlayerTiles");
        const auto* list = indices.As<SettingsList>();
        if (list == nullptr || list->TypeName != "ArrayOfint") {
            throw LoadError("availableHumanPlayerTiles is not a list of integers");
        }
        for (const SettingsValue& i : list->Items) {
            g.AvailableHumanPlayerTiles.push_back(IntOf(i, "availableHumanPlayerTiles"));
        }
        g.ActivePlayerIndex = IntOf(Required(d, "activePlayerIndex"), "activePlayerIndex");
        const auto* players = Required(d, "players").As<SettingsList>();
        if (players == nullptr || players->TypeName != "ArrayOfPlayer") {
            throw LoadError("players is not a list of players");
        }
        for (const SettingsValue& pv : players->Items) {
            const SettingsObject& o = ObjectOf(pv, "Player", "players");
            Player p;
            const SettingsValue& name = MemberOf(o, "name", "player");
            // A name that is not a string becomes an empty name; it does not cost the player the
            // whole game, as a bad score or hand does.
            p.name = name.Is<std::string>() ? *name.As<std::string>() : std::string();
            p.isHuman = BoolOf(MemberOf(o, "isHuman", "player"), "isHuman");
            const SettingsValue& hand = MemberOf(o, "hand", "player");
            // A none hand keeps the new player's hand as it is, while any other value must be a
            // list of tiles.
            if (!hand.IsNone()) {
                p.hand = ToTiles(hand, "hand");
            }
            p.points = IntOf(MemberOf(o, "points", "player"), "points");
            p.roundPoints = IntOf(MemberOf(o, "roundPoints", "player"), "roundPoints");
            g.Players.push_back(std::move(p));
        }
        g.Limit = IntOf(Required(d, "limit"), "limit");
        g.GameState = EnumFrom<VelmoraGameState>(Required(d, "gameState"), "gameState");
        g.GameType = EnumFrom<VelmoraGameType>(Required(d, "gameType"), "gameType");
        g.RoundNumber = IntOf(Required(d, "roundNumber"), "roundNumber");
        // Entries looked up with Find may be absent and then keep their defaults; those read
        // through Required may not. A present entry of the wrong kind still fails.
        if (const SettingsValue* t = d.Find("tutorialState")) {
            g.TutorialState = EnumFrom<TutorialState>(*t, "tutorialState");
        }
        if (const SettingsValue* w = d.Find(ROUND_WINNER_KEY)) {
            const int seat = IntOf(*w, ROUND_WINNER_KEY);
            if (seat >= 0) {
                g.RoundWinnerIndex = seat;
            }
        }

        GameBoard& b = g.Board;
        // This flag has no entry of its own and is derived from the game type, so it must come
        // after GameType has been read.
        b.checkForSpinner = g.GameType == VelmoraGameType::Muggins;
        b.spinner = ToTile(Required(d, "spinner"), "spinner");
        if (const SettingsValue* h = d.Find("horizontalChain")) {
            const auto tiles = ToTiles(*h, "horizontalChain");
            b.horizontalChain.assign(tiles.begin(), tiles.end());
        }
        if (const SettingsValue* v = d.Find("verticalChain")) {
            const auto tiles = ToTiles(*v, "verticalChain");
            b.verticalChain.assign(tiles.begin(), tiles.end());
        }
        // The pointers lead into the board of the game being built, so each assignment in the
        // loops below lands in the result itself.
        const BoardFields f = Fields(b);
        for (int i = 0; i < 4; ++i)
            *f.Ends[i] = ToEnd(Required(d, END_KEYS[i]), END_KEYS[i]);
        for (int i = 0; i < 4; ++i)
            *f.Points[i] = IntOf(Required(d, POINT_KEYS[i]), POINT_KEYS[i]);
        for (int i = 0; i < 8; ++i)
            *f.Positions[i] = ToPosition(Required(d, POSITION_KEYS[i]), POSITION_KEYS[i]);
        for (int i = 0; i < 8; ++i)
            *f.Flags[i] = BoolOf(Required(d, FLAG_KEYS[i]), FLAG_KEYS[i]);
        for (int i = 0; i < 4; ++i) {
            *f.Directions[i] = EnumFrom<TileDirection>(Required(d, DIRECTION_KEYS[i]), DIRECTION_KEYS[i]);
        }
        b.IsLeftEndEnable = BoolOf(Required(d, "IsLeftEndEnable"), "IsLeftEndEnable");
        b.IsRightEndEnable = BoolOf(Required(d, "IsRightEndEnable"), "IsRightEndEnable");
        if (const SettingsValue* last = d.Find("lastMoveTile")) {
            g.LastMoveTile = ToTile(*last, "lastMoveTile");
        }
        return g;
    } catch (const LoadError& e) {
        error = e.what();
        return std::nullopt;
    }
}

// Runs two stages, reading and then RestoreInto, and reports success only when both pass. The
// reason for a failure goes to the log, and the caller learns just true or false.
bool SavedGameStore::Restore(GameModel& model, const SettingsDictionary& data)
{
    std::string error;
    const std::optional<SavedGame> game = Load(data, error);
    if (!game) {
        // With no error text there was simply no saved game, an ordinary start that needs no log
        // line.
        if (!error.empty()) {
            std::cerr << "saved game dropped: " << error << '\n';
        }
        return false;
    }
    // RestoreInto answers with a reason, and an empty string means success. The variable is free
    // for reuse because Load left it empty when it returned a game.
    error = game->RestoreInto(model);
    if (!error.empty()) {
        std::cerr << "saved game dropped: " << error << '\n';
        return false;
    }
    return true;
}

} // namespace game::ui
