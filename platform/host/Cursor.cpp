/*
 * Remembers the chosen cursor and, once SDL video is running, shows it through system cursors made
 * on first use.
 */
#include "platform/host/Cursor.h"

#include <SDL.h>

namespace platform {

namespace {
SystemCursor current = SystemCursor::Arrow;
SDL_Cursor* arrow = nullptr;
SDL_Cursor* hand = nullptr;
} // namespace

void SetSystemCursor(SystemCursor cursor)
{
    current = cursor;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    // A reference, so the created cursor is kept for later calls; after a failed creation the next
    // call tries again.
    SDL_Cursor*& slot = cursor == SystemCursor::Hand ? hand : arrow;
    if (!slot)
        slot = SDL_CreateSystemCursor(cursor == SystemCursor::Hand ? SDL_SYSTEM_CURSOR_HAND
                                                                   : SDL_SYSTEM_CURSOR_ARROW);
    if (slot)
        SDL_SetCursor(slot);
}

SystemCursor CurrentSystemCursor()
{
    return current;
}

} // namespace platform
