/*
 * Turns content keys into assets loaded from below a root directory, with one cache per kind of
 * asset. The typed loaders go through LoadCached, which checks the key, returns a cached asset or
 * runs the loader, and the loader picks the file by extension. Text and streams are read anew at
 * each call. The caches hold shared pointers, so unloading releases only the manager's own
 * references and assets in use elsewhere live on.
 */
#include "platform/drawing/ContentManager.h"

#include <sstream>
#include <stdexcept>

#include "platform/files/ContentFile.h"

namespace platform {

ContentManager::ContentManager(GraphicsDevice& graphics, AudioDevice& audio, std::filesystem::path root)
    : graphics(graphics), audio(audio), root(std::move(root))
{
}

void ContentManager::SetRootDirectory(std::filesystem::path newRoot)
{
    // Keys are relative to the root, so assets cached under the old one would answer wrongly for
    // the new one.
    Unload();
    root = std::move(newRoot);
}

bool ContentManager::IsSafeKey(const std::string& key)
{
    // A check of the text alone; the disk isn't consulted. Keys are relative with forward slashes,
    // and ".." is refused anywhere, even inside a name such as "a..b".
    if (key.empty() || key.front() == '/')
        return false;
    if (key.find('\\') != std::string::npos || key.find("..") != std::string::npos)
        return false;
    if (key.find('\0') != std::string::npos)
        return false;
    return true;
}

std::filesystem::path ContentManager::Resolve(const std::string& relativePath) const
{
    if (!IsSafeKey(relativePath))
        throw std::invalid_argument("content key refused: \"" + relativePath + "\"");
    return root / std::filesystem::path(relativePath);
}

namespace {

void RequireKey(const std::string& key)
{
    if (!ContentManager::IsSafeKey(key))
        throw std::invalid_argument("content key refused: \"" + key + "\"");
}

void RequireFile(const std::filesystem::path& file, const std::string& key)
{
    // With the error code, a failed file query counts as a missing file and gives the error below,
    // not a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw std::runtime_error("content not found: \"" + key + "\" (" + file.string() + ")");
}

// The cached asset for the key, else what load returns (then cached).
template <typename T, typename Load>
std::shared_ptr<T> LoadCached(std::map<std::string, std::shared_ptr<T>>& cache, const std::string& key,
                              Load load)
{
    RequireKey(key);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // A load that throws leaves the cache untouched, so the next call for the key tries again.
    auto asset = load();
    cache[key] = asset;
    return asset;
}

} // namespace

std::shared_ptr<Texture2D> ContentManager::LoadTexture(const std::string& key)
{
    return LoadCached(textures, key, [&] {
        // Generated content is QOI; PNG where a folder holds that instead.
        auto file = Resolve(key + ".qoi");
        std::error_code ec;
        // Key "ui/a" tries ui/a.qoi, then ui/a.png. If neither exists, the error names the PNG
        // path.
        if (!std::filesystem::is_regular_file(file, ec))
            file = Resolve(key + ".png");
        RequireFile(file, key);
        return graphics.LoadTexture(file, key);
    });
}

std::shared_ptr<SoundEffect> ContentManager::LoadSoundEffect(const std::string& key)
{
    return LoadCached(sounds, key, [&] {
        auto file = Resolve(key + ".wav");
        RequireFile(file, key);
        return audio.LoadSoundEffect(file);
    });
}

std::shared_ptr<Song> ContentManager::LoadSong(const std::string& key)
{
    return LoadCached(songs, key, [&] {
        auto file = Resolve(key + ".ogg");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            file = Resolve(key + ".wav");
        RequireFile(file, key);
        return audio.LoadSong(file);
    });
}

std::shared_ptr<SpriteFont> ContentManager::LoadSpriteFont(const std::string& key)
{
    return LoadCached(spriteFonts, key, [&] {
        auto file = Resolve(key + ".spritefont");
        RequireFile(file, key);
        // The glyph sheet shares the font's key and lands in the texture cache, so LoadTexture
        // with that key returns the same object. The metrics file is checked first, so no sheet is
        // loaded for a font without one.
        auto sheet = LoadTexture(key);
        auto metrics = OpenStream(key + ".spritefont");
        return SpriteFont::Load(*metrics, key, sheet);
    });
}

std::shared_ptr<Model> ContentManager::LoadModel(const std::string& key)
{
    return LoadCached(models, key, [&] {
        auto file = Resolve(key + ".obj");
        RequireFile(file, key);
        return Model::LoadObj(file);
    });
}

std::string ContentManager::ReadAllText(const std::string& relativePath)
{
    auto file = Resolve(relativePath);
    RequireFile(file, relativePath);
    return ContentFile::Read(file);
}

std::unique_ptr<std::istream> ContentManager::OpenStream(const std::string& relativePath)
{
    // The stream reads from a copy in memory, so it keeps no file open.
    return std::make_unique<std::istringstream>(ReadAllText(relativePath));
}

bool ContentManager::Exists(const std::string& relativePath) const
{
    // Unlike the loaders, this answers false for a refused key and doesn't throw. The path must
    // include its extension.
    if (!IsSafeKey(relativePath))
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(root / relativePath, ec);
}

void ContentManager::Unload()
{
    // Loading a key again after this reads its file anew and makes a second object, even if the
    // first is still held somewhere.
    textures.clear();
    sounds.clear();
    songs.clear();
    spriteFonts.clear();
    models.clear();
}

} // namespace platform
