/*
 * Makes the default player identity: a random id and a readable display name. The two draw from
 * different sources: ids come straight from the system's random device, names from one shared
 * generator behind a mutex. The name overload that takes a generator holds the actual rule, so a
 * fixed seed gives repeatable names.
 */
#include "framework/services/QuarloSettings.h"

#include <array>
#include <chrono>
#include <mutex>

namespace framework::services {
namespace {

// The size must equal the number of words. A larger one would leave null pointers at the end that
// the draw could pick.
constexpr std::array<const char*, 40> ADJECTIVES{
    "Flinty", "Flying", "Neat",    "Nice",    "Brave", "Calm",  "Bright",   "Gentle",   "Honest", "Loyal",
    "Tough",  "Witty",  "Perfect", "Amusing", "Fancy", "Tiny",  "Giant",    "Small",    "Major",  "Minor",
    "Kind",   "Sharp",  "Modest",  "Happy",   "Silly", "Smart", "Awesome",  "Super",    "Mega",   "Ultra",
    "Double", "Triple", "Tricky",  "Twisty",  "Evil",  "Great", "Diligent", "Sensible", "Master", "The"};

constexpr std::array<const char*, 44> NOUNS{
    "Knight", "Charger", "Warrior",  "Ninja",   "Pirate", "Officer", "Puzzler",  "Genius",  "Leader",
    "Joker",  "Pilot",   "Magician", "Artist",  "Bard",   "Donut",   "Sandwich", "Star",    "Friend",
    "Mouse",  "Lamp",    "Racer",    "Captain", "Farmer", "Galaxy",  "Planet",   "Meteor",  "Comet",
    "Fish",   "Dolphin", "Hat",      "Muffin",  "Cake",   "Moose",   "Gravy",    "Pumpkin", "Apple",
    "Tiger",  "Lion",    "Robot",    "Bubble",  "Zombie", "Dancer",  "DJ",       "Helmet"};

constexpr char ID_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::mt19937& SharedNameRandom()
{
    static std::mt19937 random(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    return random;
}

std::mutex& SharedNameRandomLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

QuarloSettings::QuarloSettings()
{
    PlayerName = CreateNicePlayerName();
    PlayerId = CreatePlayerId();
}

std::string QuarloSettings::CreatePlayerId()
{
    std::random_device source;
    // The alphabet has 36 characters, so indexes run 0 to 35; the terminating NUL at 36 must stay
    // out of range.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string id;
    id.reserve(16);
    for (int i = 0; i < 16; ++i) {
        id += ID_ALPHABET[pick(source)];
    }
    return id;
}

std::string QuarloSettings::CreateNicePlayerName()
{
    // The generator changes with each draw, so the lock covers all draws of a name.
    std::lock_guard<std::mutex> guard(SharedNameRandomLock());
    return CreateNicePlayerName(SharedNameRandom());
}

std::string QuarloSettings::CreateNicePlayerName(std::mt19937& random)
{
    std::uniform_int_distribution<int> number(0, 99);
    int n = number(random);
    // Drawing again, rather than adjusting the number, keeps the 89 allowed values equally likely.
    while (n < 10 || n == 69) {
        n = number(random);
    }
    // The order number, adjective, noun decides which name a given seed yields.
    const char* adjective =
        ADJECTIVES[std::uniform_int_distribution<std::size_t>(0, ADJECTIVES.size() - 1)(random)];
    const char* noun = NOUNS[std::uniform_int_distribution<std::size_t>(0, NOUNS.size() - 1)(random)];
    return std::string(adjective) + noun + std::to_string(n);
}

} // namespace framework::services
