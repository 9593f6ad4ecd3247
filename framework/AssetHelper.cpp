/*
 * Loads the game's content from an ordered list, one entry at a time, into a static table of
 * shared objects that the getters search by key. DefineAssets must run first, since it supplies
 * both the list and the content manager. LoadFirst and LoadFor advance the list through LoadOne,
 * which either loads an entry with DoLoadAsset or parks a Demand entry in onDemand. Demand and
 * UnDemand then move that entry between onDemand and demandedAssets as its object comes and goes.
 * All of this state is static and used without a lock, and Reset puts it back to its starting
 * values.
 */
#include "framework/AssetHelper.h"
#include "platform/drawing/Model.h"
#include "platform/drawing/SpriteFont.h"

#include <sstream>

#include <chrono>
#include <iostream>

#include "framework/BMFont.h"
#include "platform/drawing/ContentManager.h"

namespace framework {

using platform::TimeSpan;

Asset::Asset(std::string key, AssetType type, framework::LoadType loadType, int32_t numInstances)
    : Key(std::move(key)), Type(type), LoadType(loadType), NumInstances(numInstances)
{
}

// Leaves Key unset, which is why DoLoadAsset deals with load steps before it asks for a key.
Asset::Asset(AssetLoad loader)
    : Type(AssetType::LoadStep), Call(std::move(loader)), LoadType(LoadType::Normal), NumInstances(1)
{
}

AssetNotFoundError::AssetNotFoundError(const std::string& key)
    : std::out_of_range("asset \"" + key + "\" is not loaded"), key(key)
{
}

AssetLoadError::AssetLoadError(const std::string& key, const std::string& cause)
    : std::runtime_error("cannot load asset \"" + key + "\": " + cause), key(key)
{
}

namespace {
TimeSpan SteadyNow()
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // One tick is 100 ns: 1,500,000 ns become 15,000 ticks, and a remainder is dropped.
    return TimeSpan::FromTicks(ns.count() / 100);
}

// The reference points into the asset, so it is valid only as long as that asset is.
const std::string& RequireKey(const Asset& asset)
{
    if (!asset.Key)
        throw std::invalid_argument("asset entry without a key");
    return *asset.Key;
}
} // namespace

// The next entry to process; it equals the list's size once everything is done.
int32_t AssetHelper::index = 0;
// Set by the first entry that is not PreLoad, even one that is only registered for demand or a
// load step that failed.
bool AssetHelper::DoneFirstLoad = false;
// Shares ownership of the objects. The typed getters return raw pointers, which do not keep an
// object alive after its entry is erased or replaced.
std::unordered_map<std::string, AssetHelper::Object> AssetHelper::data;
std::map<std::string, Asset> AssetHelper::onDemand;
std::map<std::string, Asset> AssetHelper::demandedAssets;
QuarloGame* AssetHelper::game = nullptr;
// Not owned: the content manager has to outlive its use here, until Reset drops the pointer.
platform::ContentManager* AssetHelper::content = nullptr;
std::vector<Asset> AssetHelper::assets;
std::optional<AssetLoadError> AssetHelper::failure;
AssetHelper::Clock AssetHelper::clock = SteadyNow;

// Leaves index and the table as they are, so a second list needs a Reset first.
void AssetHelper::DefineAssets(QuarloGame* curGame, platform::ContentManager& curContent,
                               std::vector<Asset> curAssets)
{
    game = curGame;
    content = &curContent;
    assets = std::move(curAssets);
}

bool AssetHelper::LoadOne()
{
    // Checked before anything else, so a failed content entry stops the list for good until Reset.
    if (failure)
        throw *failure;
    if (index >= int32_t(assets.size()))
        return true;
    const Asset asset = assets[size_t(index)]; // a copy: a load step may touch the list
    if (asset.Type == AssetType::LoadStep && asset.LoadType != LoadType::Demand) {
        // A failing step must not keep the game from its first screen.
        try {
            DoLoadAsset(asset);
        } catch (const std::exception& e) {
            std::cerr << "asset list: load step " << index << " failed: " << e.what() << '\n';
        }
    } else {
        try {
            if (asset.LoadType == LoadType::Demand)
                onDemand.insert_or_assign(RequireKey(asset), asset);
            else
                DoLoadAsset(asset);
        } catch (const std::exception& e) {
            // An entry without a key is named by its position, such as "entry 7".
            failure.emplace(asset.Key.value_or("entry " + std::to_string(index)), e.what());
            throw *failure;
        }
    }
    // Reached after a success or a logged load step. A content failure throws before this, so
    // index stays on the failed entry and Loaded stays false.
    ++index;
    if (asset.LoadType != LoadType::PreLoad)
        DoneFirstLoad = true;
    // False even after the last entry: with three entries, the fourth call is the first to return
    // true.
    return false;
}

void AssetHelper::LoadFirst()
{
    while (!DoneFirstLoad) {
        if (LoadOne())
            return;
    }
}

bool AssetHelper::LoadFor(TimeSpan budget)
{
    TimeSpan start = clock();
    while (true) {
        if (LoadOne())
            return true;
        // With a budget of 8 ms and entries of 5 ms each, the check sees 5, then 10, and stops
        // after two entries. Returning Loaded() reports the end at once if the last entry used up
        // the budget.
        if (clock() - start > budget)
            return Loaded();
    }
}

void AssetHelper::SetClock(Clock newClock)
{
    // An empty function brings back the steady clock, so LoadFor can call clock without a test.
    clock = newClock ? std::move(newClock) : Clock(SteadyNow);
}

// Loads whatever the entry's LoadType says and lets the plain cause escape; LoadOne and Demand
// wrap it in an AssetLoadError with the key.
void AssetHelper::DoLoadAsset(const Asset& asset)
{
    if (asset.Type == AssetType::LoadStep) {
        if (asset.Call) {
            if (content == nullptr)
                throw std::logic_error("the asset list is not defined");
            asset.Call(game, *content);
        }
        return;
    }
    const std::string& key = RequireKey(asset);
    if (content == nullptr)
        throw std::logic_error("the asset list is not defined");
    switch (asset.Type) {
    case AssetType::Texture:
        data.insert_or_assign(key, content->LoadTexture(key));
        break;
    case AssetType::BMFont: {
        // Descriptor and page texture share one key: "menu" reads "menu.fnt" and the texture
        // "menu". The font enters the table only when both have loaded.
        auto font = BMFont::LoadFont(content->ReadAllText(key + ".fnt"), key + ".fnt");
        font->SetFontTextures({content->LoadTexture(key)});
        data.insert_or_assign(key, std::move(font));
        break;
    }
    case AssetType::Song:
        data.insert_or_assign(key, content->LoadSong(key));
        break;
    case AssetType::SoundEffect: {
        auto effect = content->LoadSoundEffect(key);
        // With key "click" and three instances this fills "click0", "click1" and "click2"; nothing
        // is stored under plain "click".
        for (int32_t i = 0; i < asset.NumInstances; ++i)
            data.insert_or_assign(InstanceKey(key, i),
                                  std::shared_ptr<platform::SoundEffectInstance>(effect->CreateInstance()));
        break;
    }
    case AssetType::Model:
        data.insert_or_assign(key, content->LoadModel(key));
        break;
    case AssetType::SpriteFont:
        data.insert_or_assign(key, content->LoadSpriteFont(key));
        break;
    case AssetType::LoadStep:
        break;
    }
}

bool AssetHelper::Demand(const std::string& key)
{
    auto it = onDemand.find(key);
    if (it == onDemand.end())
        return false;
    try {
        // Loading comes before the maps change, so a failure leaves the entry in onDemand for
        // another try.
        DoLoadAsset(it->second);
    } catch (const AssetLoadError&) {
        // Passed on unchanged, so the message is not wrapped a second time.
        throw;
    } catch (const std::exception& e) {
        throw AssetLoadError(key, e.what());
    }
    // Copied before the erase below, which destroys the entry that the iterator points to.
    demandedAssets.insert_or_assign(key, it->second);
    onDemand.erase(it);
    return true;
}

bool AssetHelper::UnDemand(const std::string& key)
{
    auto it = demandedAssets.find(key);
    if (it == demandedAssets.end())
        return false;
    data.erase(key); // the last reference goes: textures and songs are freed
    onDemand.insert_or_assign(key, it->second);
    demandedAssets.erase(it);
    return true;
}

const AssetHelper::Object& AssetHelper::Get(const std::string& key)
{
    auto it = data.find(key);
    if (it == data.end())
        throw AssetNotFoundError(key);
    return it->second;
}

namespace {
template <class T> T* As(const AssetHelper::Object& o)
{
    // get_if gives null when the variant holds another kind, and the getters pass that null on.
    auto* p = std::get_if<std::shared_ptr<T>>(&o);
    return p ? p->get() : nullptr;
}
} // namespace

platform::Texture2D* AssetHelper::GetTexture(const std::string& key)
{
    return As<platform::Texture2D>(Get(key));
}

BMFont* AssetHelper::GetBMFont(const std::string& key)
{
    return As<BMFont>(Get(key));
}

platform::SpriteFont* AssetHelper::GetFont(const std::string& key)
{
    return As<platform::SpriteFont>(Get(key));
}

platform::Model* AssetHelper::GetModel(const std::string& key)
{
    return As<platform::Model>(Get(key));
}

std::unique_ptr<std::istream> AssetHelper::CacheStream(std::istream& stream)
{
    auto copy = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    char chunk[1500];
    // The last short read fails but still delivers bytes, hence the gcount test. For 3200 bytes:
    // two reads of 1500, a failed one with 200, then one with 0 that ends the loop.
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0)
        copy->write(chunk, stream.gcount());
    copy->seekg(0);
    return copy;
}

std::shared_ptr<platform::Texture2D> AssetHelper::ExtractTile(const platform::Texture2D& tileTex, int index,
                                                              int row, int width, int height)
{
    if (content == nullptr)
        throw std::logic_error("the asset list is not defined");
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("a tile needs a positive size");
    // The parameter index is the tile's column and hides the static list position. Column 2, row 1
    // of 32 x 48 tiles is the region at (64, 48), named after the sheet with "#2,1" added.
    return content->Graphics().CopyTextureRegion(tileTex, {index * width, row * height, width, height},
                                                 tileTex.Name() + "#" + std::to_string(index) + "," +
                                                     std::to_string(row));
}

platform::Song* AssetHelper::GetSong(const std::string& key)
{
    return As<platform::Song>(Get(key));
}

platform::SoundEffectInstance* AssetHelper::GetSoundEffectInstance(const std::string& key, int i)
{
    // An i beyond the pool has no entry, so Get throws AssetNotFoundError.
    return As<platform::SoundEffectInstance>(Get(InstanceKey(key, i)));
}

bool AssetHelper::Contains(const std::string& key)
{
    return data.contains(key);
}

void AssetHelper::Store(const std::string& key, Object object)
{
    data.insert_or_assign(key, std::move(object));
}

bool AssetHelper::Loaded()
{
    return index >= int32_t(assets.size());
}

int32_t AssetHelper::PercentLoaded()
{
    if (assets.empty())
        return 100;
    // Widened to 64 bits before multiplying so that a long list cannot overflow. The division
    // rounds down: 2 of 3 entries give 66, and 100 appears only when all are processed.
    return int32_t(int64_t(index) * 100 / int64_t(assets.size()));
}

void AssetHelper::Reset()
{
    index = 0;
    DoneFirstLoad = false;
    // Drops only the table's references; an object that someone else still shares lives on.
    data.clear();
    onDemand.clear();
    demandedAssets.clear();
    game = nullptr;
    content = nullptr;
    assets.clear();
    failure.reset();
    clock = SteadyNow;
}

} // namespace framework
