/*
 * Holds a picture as premultiplied float colours, composites onto it, and converts it to 8-bit
 * files. Drawing goes through BlendOver, either directly or from Paint, which asks a function for
 * the colour of each pixel. Both savers take their bytes from StraightRgba, where alpha is divided
 * out and the values are dithered and rounded, so a PNG and a QOI of one picture hold the same
 * pixels.
 */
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

// Colour is scaled by alpha here: (255, 0, 0, 128) becomes R = A = 0.502 with G = B = 0.
Rgba Rgba::FromBytes(int r, int g, int b, int a)
{
    const float alpha = a / 255.0f;
    return {r / 255.0f * alpha, g / 255.0f * alpha, b / 255.0f * alpha, alpha};
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate. Alpha is
// blended along with the colour.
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
    // Shapes and glyphs may hang over the edge; At has no bounds check, so it must come after this
    // test.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    Rgba& p = At(x, y);
    // Half-transparent black over opaque white: k = 0.5, so the colour becomes 0.5 and alpha 0.5 +
    // 1 * 0.5 = 1.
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
    // Runs from -0.46875 to +0.46875, under half a step, so a value already on a whole 8-bit step
    // keeps it after rounding.
    return (bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
}

uint8_t Quantize(float v, float dither)
{
    // 0.5 scales to 127.5 and lands on 127 or 128 depending on the pixel's dither, which averages
    // out over a 4x4 block.
    const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f + dither;
    return static_cast<uint8_t>(std::clamp(std::lround(scaled), 0l, 255l));
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

} // namespace

std::vector<uint8_t> Image::StraightRgba() const
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& p = At(x, y);
            uint8_t* out = bytes.data() + (static_cast<size_t>(y) * width + x) * 4;
            const float a = std::clamp(p.A, 0.0f, 1.0f);
            const uint8_t alpha = Quantize(a, 0.0f);
            // Alpha below half a step rounds to 0. Leaving here also keeps the divisions by a
            // below away from zero.
            if (alpha == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Files hold straight alpha: undo the premultiplication.
            const float d = Dither(x, y);
            // One dither value serves all three channels, so a grey stays grey.
            out[0] = Quantize(p.R / a, d);
            out[1] = Quantize(p.G / a, d);
            out[2] = Quantize(p.B / a, d);
            out[3] = alpha;
        }
    }
    return bytes;
}

void Image::SavePng(const std::filesystem::path& target) const
{
    // The surface borrows this buffer without copying it, so the vector must outlive the surface.
    std::vector<uint8_t> rgba = StraightRgba();
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(SDL_CreateRGBSurfaceWithFormatFrom(
        rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        throw std::runtime_error("cannot create a surface for " + target.string() + ": " + SDL_GetError());
    }
    std::filesystem::create_directories(target.parent_path());
    const auto tmp = AtomicFile::TemporaryFor(target);
    if (IMG_SavePNG(surface.get(), tmp.c_str()) != 0) {
        std::error_code ec;
        // The error code overload keeps a failed clean-up from replacing the exception thrown
        // next.
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write " + target.string() + ": " + IMG_GetError());
    }
    AtomicFile::Commit(tmp, target);
}

void Image::SaveQoi(const std::filesystem::path& target) const
{
    std::filesystem::create_directories(target.parent_path());
    AtomicFile::Write(target, EncodeQoi(StraightRgba(), width, height));
}

void Image::SaveTexture(const std::filesystem::path& stem) const
{
    // The PNG is removed only after the QOI is written; if saving throws, the older picture is
    // still there.
    SaveQoi(std::filesystem::path(stem.string() + ".qoi"));
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(stem.string() + ".png"), ec);
}

// Codes each pixel against the previous one and a table of 64 earlier colours, trying the shortest
// forms first: run, table index, small difference, then full channels.
std::vector<uint8_t> EncodeQoi(const std::vector<uint8_t>& rgba, int width, int height)
{
    struct Px {
        uint8_t R = 0, G = 0, B = 0, A = 0;
        bool operator==(const Px&) const = default;
    };
    const auto hash = [](const Px& p) { return (p.R * 3 + p.G * 5 + p.B * 7 + p.A * 11) % 64; };
    const size_t count = static_cast<size_t>(width) * height;
    if (width <= 0 || height <= 0 || rgba.size() != count * 4) {
        throw std::invalid_argument("QOI: the pixels do not match the size");
    }
    std::vector<uint8_t> out = {'q', 'o', 'i', 'f'};
    const auto put32 = [&out](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    out.push_back(4); // channels: RGBA
    out.push_back(0); // sRGB with linear alpha
    Px seen[64] = {};
    // A QOI decoder starts from the same state, an all-zero table and opaque black as the previous
    // pixel, so neither may change.
    Px prev{0, 0, 0, 255};
    int run = 0;
    for (size_t i = 0; i < count; ++i) {
        const Px px{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
        if (px == prev) {
            // A run stops at 62 (byte 0xfd), because lengths 63 and 64 would give 0xfe and 0xff,
            // the tags of full RGB and RGBA pixels. The last pixel also flushes, or a closing run
            // would be lost.
            if (++run == 62 || i + 1 == count) {
                out.push_back(static_cast<uint8_t>(0xc0 | (run - 1)));
                run = 0;
            }
            continue;
        }
        if (run > 0) {
            out.push_back(static_cast<uint8_t>(0xc0 | (run - 1)));
            run = 0;
        }
        const int slot = hash(px);
        if (seen[slot] == px) {
            out.push_back(static_cast<uint8_t>(slot)); // index
        } else {
            seen[slot] = px;
            if (px.A == prev.A) {
                // Differences wrap modulo 256, so going from 255 to 0 counts as +1.
                const int dr = static_cast<int8_t>(px.R - prev.R);
                const int dg = static_cast<int8_t>(px.G - prev.G);
                const int db = static_cast<int8_t>(px.B - prev.B);
                const int drg = dr - dg;
                const int dbg = db - dg;
                if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
                    // Each difference is stored plus 2: (1, 0, -1) becomes 3, 2, 1 and the byte
                    // 0x79.
                    out.push_back(static_cast<uint8_t>(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
                } else if (dg >= -32 && dg <= 31 && drg >= -8 && drg <= 7 && dbg >= -8 && dbg <= 7) {
                    // Red and blue are stored relative to green: (5, 7, 6) gives dg = 7, drg = -2,
                    // dbg = -1 and the bytes 0xa7 0x67.
                    out.push_back(static_cast<uint8_t>(0x80 | (dg + 32)));
                    out.push_back(static_cast<uint8_t>((drg + 8) << 4 | (dbg + 8)));
                } else {
                    out.insert(out.end(), {0xfe, px.R, px.G, px.B});
                }
            } else {
                out.insert(out.end(), {0xff, px.R, px.G, px.B, px.A});
            }
        }
        prev = px;
    }
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return out;
}

} // namespace contentgen
