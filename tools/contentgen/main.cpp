// Writes the generated content (fonts, textures, sounds) into the folder given.
#include "BoardTextures.h"
#include "FontBaker.h"
#include "MenuTextures.h"
#include "PromoTextures.h"
#include "SoundSynth.h"
#include "SpriteFontBaker.h"
#include "TexturePainter.h"
#include "TutorialTextures.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

namespace {

// Used only when the second argument is left out.
constexpr const char* DEFAULT_FONT_DIR = "/usr/share/fonts/truetype/dejavu";

} // namespace

// Returns 2 for a wrong argument count, 1 for a missing font, a repeated texture key or an
// exception caught while writing, and 0 on success. Both checks come before the first write, so
// when either fails the output folder is left as it was.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: contentgen <output folder> [font folder]\n";
        return 2;
    }
    const std::filesystem::path contentDir = argv[1];
    // argc counts the program name too, so "contentgen out" gives 2 and takes the default, while
    // "contentgen out fonts" gives 3.
    const std::filesystem::path fontDir = argc == 3 ? argv[2] : DEFAULT_FONT_DIR;
    // Name every missing font at once, before anything is written.
    std::set<std::string> missing;
    for (const auto& font : contentgen::FontBaker::Fonts()) {
        // The kerning fallback is tested again with each font; the set keeps a missing one from
        // being reported more than once.
        for (const std::string& file :
             {font.FontFile, std::string(contentgen::FontBaker::KERNING_FALLBACK)}) {
            // With an error code passed in, a path that cannot be queried yields false instead of
            // throwing, and so counts as missing.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(fontDir / file, ec)) {
                missing.insert((fontDir / file).string());
            }
        }
    }
    if (!missing.empty()) {
        for (const auto& file : missing) {
            std::cerr << "contentgen: error: font file not found: " << file << "\n";
        }
        std::cerr << "contentgen: install the Debian package fonts-dejavu-core\n";
        return 1;
    }
    // Each texture has one painter: a key listed by two files would be drawn
    // twice, the later one silently winning.
    std::set<std::string> keys;
    // A new painter class needs an entry here as well as its PaintAll call below, or its keys go
    // unchecked.
    for (const auto* list :
         {&contentgen::TexturePainter::Textures(), &contentgen::BoardTextures::Textures(),
          &contentgen::MenuTextures::Textures(), &contentgen::PromoTextures::Textures(),
          &contentgen::TutorialTextures::Textures()}) {
        for (const auto& entry : *list) {
            // insert gives false in second when the key is already present, so a repeat inside one
            // list is caught too.
            if (!keys.insert(entry.Key).second) {
                std::cerr << "contentgen: error: texture " << entry.Key << " is painted twice\n";
                return 1;
            }
        }
    }
    try {
        // Creates missing parent folders as well, and accepts a folder that already exists.
        std::filesystem::create_directories(contentDir);
        for (const auto& font : contentgen::FontBaker::Fonts()) {
            contentgen::FontBaker::Bake(font, fontDir, contentDir);
        }
        contentgen::SpriteFontBaker::BakeAll(fontDir, contentDir);
        contentgen::TexturePainter::PaintAll(fontDir, contentDir);
        contentgen::BoardTextures::PaintAll(fontDir, contentDir);
        contentgen::MenuTextures::PaintAll(fontDir, contentDir);
        contentgen::PromoTextures::PaintAll(contentDir);
        contentgen::TutorialTextures::PaintAll(contentDir);
        contentgen::SoundSynth::WriteAll(contentDir);
    } catch (const std::exception& e) {
        std::cerr << "contentgen: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
