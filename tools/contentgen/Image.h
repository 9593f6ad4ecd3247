#pragma once
#include <filesystem>
#include <cstdint>
#include <functional>
#include <vector>

namespace contentgen {

// A premultiplied colour with channels in [0, 1].
struct Rgba {
    float R = 0, G = 0, B = 0, A = 0;

    // From straight 0..255 channels.
    static Rgba FromBytes(int r, int g, int b, int a = 255);
    Rgba operator*(float f) const { return {R * f, G * f, B * f, A * f}; }
    Rgba operator+(const Rgba& o) const { return {R + o.R, G + o.G, B + o.B, A + o.A}; }
    // Blends the colour channels towards o by t, both opaque-equivalent.
    static Rgba Lerp(const Rgba& a, const Rgba& b, float t);
};

// An RGBA picture drawn in code and saved with straight alpha: as QOI for the
// game's textures (quick to decode at start-up), as PNG for the desktop's icon.
class Image {
public:
    Image(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }
    Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Composites a premultiplied colour over the pixel.
    void BlendOver(int x, int y, const Rgba& c);
    // Composites, over every pixel, the colour the painter gives for its centre.
    void Paint(const std::function<Rgba(float x, float y)>& painter);

    // Writes the picture through a temporary file; a small ordered dither keeps
    // smooth gradients free of bands. Throws std::runtime_error naming the file.
    void SavePng(const std::filesystem::path& target) const;
    void SaveQoi(const std::filesystem::path& target) const;
    // A game texture: stem + ".qoi", removing a PNG an older build left beside it.
    void SaveTexture(const std::filesystem::path& stem) const;

    // The quantised, dithered straight-alpha bytes both files hold (R, G, B, A).
    std::vector<uint8_t> StraightRgba() const;

private:
    int width;
    int height;
    std::vector<Rgba> pixels;
};

// A QOI file of width x height straight-alpha RGBA pixels.
std::vector<uint8_t> EncodeQoi(const std::vector<uint8_t>& rgba, int width, int height);

} // namespace contentgen
