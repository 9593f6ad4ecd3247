#pragma once
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/graphics/GraphicsDevice.h"
#include "platform/drawing/Model.h"
#include "platform/drawing/SpriteFont.h"

namespace platform {

// Loads content by key below its root folder: "textures/tile" is
// root/textures/tile.qoi, else root/textures/tile.png. Keys use forward slashes; a key with "..", a leading
// "/" or a backslash is refused with std::invalid_argument. A missing file
// throws std::runtime_error naming the key. Files are read as ContentFile
// reads them (a regular file, never waited on, up to a cap). Textures, sounds
// and songs are cached by key until Unload.
class ContentManager {
public:
    ContentManager(GraphicsDevice& graphics, AudioDevice& audio, std::filesystem::path root);

    const std::filesystem::path& RootDirectory() const { return root; }
    // Clears the caches as well.
    void SetRootDirectory(std::filesystem::path newRoot);

    std::shared_ptr<Texture2D> LoadTexture(const std::string& key);       // key.qoi, else key.png
    std::shared_ptr<SoundEffect> LoadSoundEffect(const std::string& key); // key.wav
    std::shared_ptr<Song> LoadSong(const std::string& key);               // key.ogg, else key.wav
    std::shared_ptr<SpriteFont> LoadSpriteFont(const std::string& key);   // key.spritefont and key.png
    std::shared_ptr<Model> LoadModel(const std::string& key);             // key.obj
    // relativePath includes its extension.
    std::string ReadAllText(const std::string& relativePath);
    std::unique_ptr<std::istream> OpenStream(const std::string& relativePath);
    bool Exists(const std::string& relativePath) const;
    void Unload();

    // The file a relative path names below the root; refuses unsafe paths.
    std::filesystem::path Resolve(const std::string& relativePath) const;
    // True when the key may be used (see the class comment).
    static bool IsSafeKey(const std::string& key);

    GraphicsDevice& Graphics() const { return graphics; }
    AudioDevice& Audio() const { return audio; }

private:
    GraphicsDevice& graphics;
    AudioDevice& audio;
    std::filesystem::path root;
    std::map<std::string, std::shared_ptr<Texture2D>> textures;
    std::map<std::string, std::shared_ptr<SoundEffect>> sounds;
    std::map<std::string, std::shared_ptr<Song>> songs;
    std::map<std::string, std::shared_ptr<SpriteFont>> spriteFonts;
    std::map<std::string, std::shared_ptr<Model>> models;
};

} // namespace platform
