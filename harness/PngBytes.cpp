/*
 * Turns a per-pixel paint function into PNG or JPEG bytes without touching the disk. Both public
 * functions go through Encode, which fills an SDL surface and lets SDL_image write it to a custom
 * stream whose callbacks append to a local vector. SDL failures surface as std::runtime_error.
 */
#include "harness/PngBytes.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

namespace testsupport {

namespace {

// An SDL stream that appends every write to a byte vector.
size_t AppendWrite(SDL_RWops* rw, const void* data, size_t size, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size * count);
    // SDL counts objects here, not bytes; a smaller number would read as a failed write.
    return count;
}

Sint64 VectorSize(SDL_RWops* rw)
{
    return Sint64(static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1)->size());
}

Sint64 VectorSeek(SDL_RWops* rw, Sint64, int)
{
    // Writes only append, so the position is the end whatever offset is asked for.
    return VectorSize(rw);
}

size_t NoRead(SDL_RWops*, void*, size_t, size_t)
{
    return 0;
}

int FreeRw(SDL_RWops* rw)
{
    // Frees the stream alone; the vector belongs to Encode.
    SDL_FreeRW(rw);
    return 0;
}

std::vector<uint8_t> Encode(int w, int h, const std::function<platform::Color(int, int)>& paint, bool jpeg)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const platform::Color c = paint(x, y);
            // Rows advance by pitch, which may exceed w * 4: with pitch 40, pixel (2, 1) starts at
            // byte 48.
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = c.R;
            p[1] = c.G;
            p[2] = c.B;
            p[3] = c.A;
        }
    std::vector<uint8_t> out;
    SDL_RWops* rw = SDL_AllocRW();
    rw->size = VectorSize;
    rw->seek = VectorSeek;
    rw->read = NoRead;
    rw->write = AppendWrite;
    rw->close = FreeRw;
    rw->hidden.unknown.data1 = &out;
    // The 1 has SDL_image close the stream, which runs FreeRw, so rw is dead afterwards.
    const int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 1, 90) : IMG_SavePNG_RW(s, rw, 1);
    SDL_FreeSurface(s);
    if (rc != 0)
        throw std::runtime_error(IMG_GetError());
    return out;
}

} // namespace

std::vector<uint8_t> PngBytes(int w, int h, const std::function<platform::Color(int, int)>& paint)
{
    return Encode(w, h, paint, false);
}

std::vector<uint8_t> JpegBytes(int w, int h, const std::function<platform::Color(int, int)>& paint)
{
    return Encode(w, h, paint, true);
}

} // namespace testsupport
