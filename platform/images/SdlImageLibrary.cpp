/*
 * Fills the table of SDL_image functions and starts PNG support.
 */
#include "platform/images/SdlImageLibrary.h"

namespace platform {

void SdlImageLibrary::Bind(DynamicLibrary& lib, SdlImageLibrary& a)
{
    decltype(&IMG_Init) init = nullptr;
    // A plain & looks up each name even after one has failed.
    const bool all = lib.Bind("IMG_Init", init) & lib.Bind("IMG_Load", a.Load) &
                     lib.Bind("IMG_Load_RW", a.Load_RW) & lib.Bind("IMG_SavePNG", a.SavePNG);
    if (all && (init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) == 0)
        lib.Fail(std::string("SDL_image could not start PNG support: ") + SDL_GetError());
}

} // namespace platform
