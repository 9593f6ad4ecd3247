#include "Image.h"

#include "AtomicFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace contentgen {

Rgba Rgba::FromBytes(int r, int g, int b, int a)
{
    const float alpha = a / 255.0f;
    return {r / 255.0f * alpha, g / 255.0f * alpha, b / 255.0f * alpha, alpha};
}

Rgba Rgba::Lerp(const Rgba& a, const Rgba& b, float t)
{
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
}

Image::Image(int width, int height)
    : width(width), height(height), pixels(static_cast<size_t>(width) * height)
{
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("image size must be positive");
    }
}

void Image::BlendOver(int x, int y, const Rgba& c)
{
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    Rgba& p = At(x, y);
    const float k = 1.0f - c.A;
    p = {c.R + p.R * k, c.G + p.G * k, c.B + p.B * k, c.A + p.A * k};
}

void Image::Paint(const std::function<Rgba(float x, float y)>& painter)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BlendOver(x, y, painter(x + 0.5f, y + 0.5f));
        }
    }
}

namespace {

// 4x4 Bayer matrix, centred on zero, in units of one 8-bit step.
float Dither(int x, int y)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
}

uint8_t Quantize(float v, float dither)
{
    const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f + dither;
    return static_cast<uint8_t>(std::clamp(std::lround(scaled), 0l, 255l));
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

} // namespace

void Image::SavePng(const std::filesystem::path& target) const
{
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        throw std::runtime_error("cannot create a surface for " + target.string() + ": " + SDL_GetError());
    }
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < width; ++x) {
            const Rgba& p = At(x, y);
            uint8_t* out = row + x * 4;
            const float a = std::clamp(p.A, 0.0f, 1.0f);
            const uint8_t alpha = Quantize(a, 0.0f);
            if (alpha == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // PNG holds straight alpha: undo the premultiplication.
            const float d = Dither(x, y);
            out[0] = Quantize(p.R / a, d);
            out[1] = Quantize(p.G / a, d);
            out[2] = Quantize(p.B / a, d);
            out[3] = alpha;
        }
    }
    std::filesystem::create_directories(target.parent_path());
    const auto tmp = AtomicFile::TemporaryFor(target);
    if (IMG_SavePNG(surface.get(), tmp.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write " + target.string() + ": " + IMG_GetError());
    }
    AtomicFile::Commit(tmp, target);
}

} // namespace contentgen
