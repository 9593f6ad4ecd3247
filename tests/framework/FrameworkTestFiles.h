#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace framework {
class BMFont;
}

namespace testfiles {

// Writes straight-alpha RGBA pixels (R first) as an uncompressed PNG.
void WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);
// A solid-colour PNG.
void WriteSolidPng(const std::filesystem::path& path, int width, int height,
                   uint32_t rgbaPacked = 0xFFFFFFFF);
// A short silent 16-bit mono WAV.
void WriteWav(const std::filesystem::path& path);
// Copies the fixture font fonts/<name>.fnt into root/fonts/ and writes its page PNG
// (each glyph cell a filled box) beside it.
void InstallFixtureFont(const std::filesystem::path& root, const std::string& name);
// The fixture font read from tests/fixtures/fonts/<name>.fnt, without textures.
std::shared_ptr<framework::BMFont> LoadFixtureFont(const std::string& name);

} // namespace testfiles
