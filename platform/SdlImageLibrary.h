#pragma once
#include <SDL_image.h>

#include <string>

namespace platform {

// SDL_image, opened the first time a PNG or JPEG is read or written rather
// than when the program starts: it and the image libraries it brings were a
// sixth of the time to the first frame, whose textures are QOI. Any thread.
struct SdlImageLibrary {
    decltype(&IMG_Load) Load = nullptr;
    decltype(&IMG_Load_RW) Load_RW = nullptr;
    decltype(&IMG_SavePNG) SavePNG = nullptr;

    // The library, opened once with PNG and JPEG started; null when it cannot
    // be (Error() then says why).
    static const SdlImageLibrary* Get();
    static const std::string& Error();
};

} // namespace platform
