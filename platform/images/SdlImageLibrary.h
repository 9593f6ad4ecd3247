#pragma once
#include <SDL_image.h>

#include "platform/system/DynamicLibrary.h"

namespace platform {

// SDL_image, opened the first time a PNG or JPEG is read or written rather
// than when the program starts: it and the image libraries it brings were a
// sixth of the time to the first frame, whose textures are QOI. Any thread.
struct SdlImageLibrary : OpenedOnFirstUse<SdlImageLibrary> {
    static constexpr const char* SONAME = "libSDL2_image-2.0.so.0";
    decltype(&IMG_Load) Load = nullptr;
    decltype(&IMG_Load_RW) Load_RW = nullptr;
    decltype(&IMG_SavePNG) SavePNG = nullptr;

    static void Bind(DynamicLibrary& lib, SdlImageLibrary& table);
};

} // namespace platform
