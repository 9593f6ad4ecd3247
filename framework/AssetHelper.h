#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/system/Math.h"

namespace platform {
class ContentManager;
class Model;
class Song;
class SpriteFont;
class SoundEffectInstance;
class Texture2D;
} // namespace platform

namespace framework {

class BMFont;
class QuarloGame;

enum class LoadType : int32_t {
    Normal = 0,  // loaded when the list reaches it
    PreLoad = 1, // loaded during start-up, before the loading screen is drawn
    Demand = 2,  // registered when the list reaches it, loaded by AssetHelper::Demand
};

// What an entry loads; LoadStep marks an entry that runs a function instead.
enum class AssetType { Texture, BMFont, Song, SoundEffect, Model, SpriteFont, LoadStep };

// A load step: runs in list order among the assets. The game is null only
// where the registry runs without one (tools, tests).
using AssetLoad = std::function<void(QuarloGame* game, platform::ContentManager& content)>;

// One entry of the asset list.
struct Asset {
    Asset(std::string key, AssetType type, framework::LoadType loadType, int32_t numInstances = 1);
    explicit Asset(AssetLoad loader);

    std::optional<std::string> Key; // content name without extension; none for a load step
    AssetType Type;
    AssetLoad Call;
    framework::LoadType LoadType;
    int32_t NumInstances; // playable instances of a sound effect
};

// A getter's key that the registry does not hold.
class AssetNotFoundError : public std::out_of_range {
public:
    explicit AssetNotFoundError(const std::string& key);
    const std::string& Key() const { return key; }

private:
    std::string key;
};

// An entry that could not be loaded: names its key and the cause.
class AssetLoadError : public std::runtime_error {
public:
    AssetLoadError(const std::string& key, const std::string& cause);
    const std::string& Key() const { return key; }

private:
    std::string key;
};

// The static registry of the game's content by key, and the ordered asset
// list processed one entry per LoadOne call.
class AssetHelper {
public:
    using Object =
        std::variant<std::shared_ptr<platform::Texture2D>, std::shared_ptr<BMFont>,
                     std::shared_ptr<platform::Song>, std::shared_ptr<platform::SoundEffectInstance>,
                     std::shared_ptr<platform::Model>, std::shared_ptr<platform::SpriteFont>>;
    // Monotonic time for the per-frame load budget.
    using Clock = std::function<platform::TimeSpan()>;

    // Stores the list, the game (may be null) and the content manager that loads
    // from the content root. Call once, before start-up.
    static void DefineAssets(QuarloGame* game, platform::ContentManager& content, std::vector<Asset> assets);

    // Processes the next entry; true when none was left. A content entry that
    // fails throws AssetLoadError, and so does every later call, without
    // loading again: start-up ends with one message naming the key. A failing
    // load step is logged and the list moves on.
    static bool LoadOne();
    // Start-up: LoadOne until DoneFirstLoad, or until the list is done (a list
    // of only preload entries).
    static void LoadFirst();
    // One frame's share: LoadOne until nothing is left or more than `budget`
    // has passed on the clock, measured after each entry, so at least one
    // entry is processed. True when the list is done.
    static bool LoadFor(platform::TimeSpan budget);
    static void SetClock(Clock clock); // default: std::chrono::steady_clock

    static void DoLoadAsset(const Asset& asset);
    // Loads a registered Demand entry now; false when it is not registered or
    // already loaded. Throws AssetLoadError and keeps it registered on failure.
    static bool Demand(const std::string& key);
    // Drops a demanded entry's object and registers the entry again.
    static bool UnDemand(const std::string& key);

    // Getters: AssetNotFoundError for an absent key, null for an object of another kind.
    static platform::Texture2D* GetTexture(const std::string& key);
    static BMFont* GetBMFont(const std::string& key);
    static platform::SpriteFont* GetFont(const std::string& key);
    static platform::Model* GetModel(const std::string& key);
    static platform::Song* GetSong(const std::string& key);
    // Instance i of a sound-effect pool, stored under key + i in decimal.
    static platform::SoundEffectInstance* GetSoundEffectInstance(const std::string& key, int i);
    static std::string InstanceKey(const std::string& key, int i) { return key + std::to_string(i); }
    static const Object& Get(const std::string& key);
    static bool Contains(const std::string& key);
    // Puts an object into the table under key (replacing one stored earlier).
    static void Store(const std::string& key, Object object);

    // An in-memory copy of the rest of a stream, positioned at its start. The
    // source is neither rewound nor closed.
    static std::unique_ptr<std::istream> CacheStream(std::istream& stream);
    // Tile (index, row) of a sheet of width x height tiles as a texture of its
    // own; parts outside the sheet stay transparent. Needs the asset list defined.
    static std::shared_ptr<platform::Texture2D> ExtractTile(const platform::Texture2D& tileTex, int index,
                                                            int row, int width, int height);

    static bool Loaded();
    // index * 100 / number of entries; 100 for an empty list.
    static int32_t PercentLoaded();
    static int32_t Index() { return index; }
    static bool DoneFirstLoad;

    // Forgets the list, the game and every object (tests; before the graphics
    // device goes away at shutdown).
    static void Reset();

private:
    static int32_t index;
    static std::unordered_map<std::string, Object> data;
    static std::map<std::string, Asset> onDemand;
    static std::map<std::string, Asset> demandedAssets;
    static QuarloGame* game;
    static platform::ContentManager* content;
    static std::vector<Asset> assets;
    static std::optional<AssetLoadError> failure;
    static Clock clock;
};

} // namespace framework
