/*
 * Compares each frame's draw commands with those last presented, so that an unchanged frame is
 * skipped and a small change redraws only its area. While skipping is on, Submit queues commands
 * and Present decides whether to drop them, replay those touching the changed area or replay all;
 * while it is off, Submit executes them at once. Execute holds a clear back until the next draw
 * shows whether it is needed. ApplyClip narrows each command's clip to the area being redrawn.
 */
#include "platform/graphics/PartialRedraw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/graphics/SdlTexture.h"

namespace platform {

bool operator==(const SdlDrawCommand& a, const SdlDrawCommand& b)
{
    // Compares bytes, so 0.0 and -0.0 count as different; that costs a redraw, never a stale
    // picture.
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    // Clip counts only when Clipped is set, as it has no effect otherwise. Textures are told apart
    // by serial, not by Handle.
    if (a.Kind != b.Kind || a.TextureSerial != b.TextureSerial || a.Tint.r != b.Tint.r ||
        a.Tint.g != b.Tint.g || a.Tint.b != b.Tint.b || a.Tint.a != b.Tint.a || a.Blend != b.Blend ||
        a.Clipped != b.Clipped || (a.Clipped && !same(a.Clip, b.Clip)))
        return false;
    switch (a.Kind) {
    case SdlDrawCommand::Clear:
        return true;
    case SdlDrawCommand::Copy:
        return same(a.Src, b.Src) && same(a.Dst, b.Dst) && a.Angle == b.Angle && a.Flip == b.Flip;
    case SdlDrawCommand::Fill:
        return same(a.Dst, b.Dst);
    case SdlDrawCommand::Geometry:
        for (int i = 0; i < 4; ++i) {
            const SDL_Vertex& u = a.Vertices[i];
            const SDL_Vertex& v = b.Vertices[i];
            if (u.position.x != v.position.x || u.position.y != v.position.y ||
                u.tex_coord.x != v.tex_coord.x || u.tex_coord.y != v.tex_coord.y || u.color.r != v.color.r ||
                u.color.g != v.color.g || u.color.b != v.color.b || u.color.a != v.color.a)
                return false;
        }
        return true;
    }
    return false;
}

// No value means the area is unknown or unlimited, as for a clear; ChangedArea then asks for a
// full redraw and Present runs the command whatever the area.
std::optional<Rectangle> CommandBounds(const SdlDrawCommand& c)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    switch (c.Kind) {
    case SdlDrawCommand::Clear:
        return std::nullopt;
    case SdlDrawCommand::Fill:
    case SdlDrawCommand::Copy:
        x0 = c.Dst.x;
        y0 = c.Dst.y;
        x1 = c.Dst.x + c.Dst.w;
        y1 = c.Dst.y + c.Dst.h;
        if (c.Kind == SdlDrawCommand::Copy && c.Angle != 0) {
            // Turned about its centre: within the circle through its corners.
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            // A 30 x 40 copy has a diagonal of 50, so r is 25 and the box is 50 x 50 at any angle.
            const float r = std::hypot(c.Dst.w, c.Dst.h) / 2;
            x0 = cx - r, y0 = cy - r, x1 = cx + r, y1 = cy + r;
        }
        break;
    case SdlDrawCommand::Geometry:
        x0 = x1 = c.Vertices[0].position.x;
        y0 = y1 = c.Vertices[0].position.y;
        for (const SDL_Vertex& v : c.Vertices) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
        }
        break;
    }
    // Written as a negation because comparisons with NaN are false; an inverted box ends here too.
    if (!(x0 <= x1 && y0 <= y1)) // NaN
        return std::nullopt;
    constexpr float LIMIT = 1 << 24;
    // Rounded outwards with a pixel to spare, so rounding at an edge cannot leave a touched pixel
    // out: x from 10.25 to 20.5 gives left 9, right 22 and width 13.
    const int left = static_cast<int>(std::floor(std::max(x0, -LIMIT))) - 1;
    const int top = static_cast<int>(std::floor(std::max(y0, -LIMIT))) - 1;
    const int right = static_cast<int>(std::ceil(std::min(x1, LIMIT))) + 1;
    const int bottom = static_cast<int>(std::ceil(std::min(y1, LIMIT))) + 1;
    Rectangle r{left, top, right - left, bottom - top};
    if (c.Clipped)
        r = Rectangle::Intersect(r, Rectangle{c.Clip.x, c.Clip.y, c.Clip.w, c.Clip.h});
    return r;
}

Rectangle Union(const Rectangle& a, const Rectangle& b)
{
    // An empty rectangle must not stretch the result to its own position; ChangedArea starts from
    // one.
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    const int left = std::min(a.X, b.X), top = std::min(a.Y, b.Y);
    return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

std::optional<Rectangle> ChangedArea(const std::vector<SdlDrawCommand>& frame,
                                     const std::vector<SdlDrawCommand>& lastPresented, int width, int height)
{
    // The calls both frames share at the start and at the end draw the same
    // pixels in both; only those in between, old and new, can change any.
    const size_t n = frame.size(), m = lastPresented.size();
    size_t head = 0;
    while (head < n && head < m && frame[head] == lastPresented[head])
        ++head;
    size_t tail = 0;
    // The tail stops where the head ended, so no command is counted twice. For a new frame A B C
    // after A C, head and tail are both 1 and only B is looked at.
    while (tail < n - head && tail < m - head && frame[n - 1 - tail] == lastPresented[m - 1 - tail])
        ++tail;
    Rectangle area;
    auto add = [&area](const SdlDrawCommand& c) {
        const auto bounds = CommandBounds(c);
        if (!bounds)
            return false;
        area = Union(area, *bounds);
        return true;
    };
    for (size_t i = head; i < n - tail; ++i)
        if (!add(frame[i]))
            return std::nullopt;
    // Old commands count too: what they drew has to be painted over where it is gone.
    for (size_t i = head; i < m - tail; ++i)
        if (!add(lastPresented[i]))
            return std::nullopt;
    const Rectangle whole{0, 0, width, height};
    // Parts outside the window do not count towards the half. At 800 x 600, an area of 400 x 600
    // is still redrawn in part, while one of 401 x 600 means a full redraw.
    area = Rectangle::Intersect(area, whole);
    // Past half the window a clipped pass saves little over a whole one.
    if (static_cast<int64_t>(area.Width) * area.Height * 2 > static_cast<int64_t>(whole.Width) * whole.Height)
        return std::nullopt;
    // May be empty, which means no visible change, unlike no value, which means redraw everything.
    return area;
}

// A false answer costs at most a needless clear, so only the plain case is recognised.
bool CoversBackBuffer(const SdlDrawCommand& c, int width, int height)
{
    // A copy without blending sets every pixel it covers, whatever it holds.
    if (c.Kind != SdlDrawCommand::Copy || c.Blend != SDL_BLENDMODE_NONE || c.Angle != 0 || c.Flip != 0 ||
        c.Clipped)
        return false;
    const int x = static_cast<int>(c.Dst.x), y = static_cast<int>(c.Dst.y);
    return x <= 0 && y <= 0 && x + static_cast<int>(c.Dst.w) >= width &&
           y + static_cast<int>(c.Dst.h) >= height;
}

// ---- the device's part

void SdlGraphicsDevice::Submit(const SdlDrawCommand& command)
{
    if (skipUnchanged)
        frame.push_back(command);
    else
        Execute(command);
}

void SdlGraphicsDevice::RunPendingClear()
{
    if (!pendingClear)
        return;
    SDL_SetRenderDrawColor(renderer, pendingClear->r, pendingClear->g, pendingClear->b, pendingClear->a);
    // In a partial redraw the pixels outside the area are kept from the last frame and not drawn
    // again, so the clear must stay inside it.
    if (redrawClip) {
        // SDL_RenderClear ignores the clip.
        ApplyClip(std::nullopt);
        const SDL_Rect r{redrawClip->X, redrawClip->Y, redrawClip->Width, redrawClip->Height};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer, &r);
    } else {
        SDL_RenderClear(renderer);
    }
    pendingClear.reset();
}

void SdlGraphicsDevice::Execute(const SdlDrawCommand& c)
{
    if (c.Kind == SdlDrawCommand::Clear) {
        // Held until something is drawn: a frame that starts with a picture
        // covering the whole back buffer (a screen's background) needs none.
        pendingClear = c.Tint;
        return;
    }
    // Comes before this command's clip is set, because RunPendingClear may set a clip of its own.
    if (pendingClear && !CoversBackBuffer(c, BackBufferWidth(), BackBufferHeight()))
        RunPendingClear();
    // Drops a clear that the covering copy made needless; left pending, it would run later and
    // wipe that copy.
    pendingClear.reset();
    if (!ApplyClip(c.Clipped ? std::optional<Rectangle>(Rectangle{c.Clip.x, c.Clip.y, c.Clip.w, c.Clip.h})
                             : std::nullopt))
        return;
    if (c.Kind == SdlDrawCommand::Fill) {
        shortcuts.FillSolid(c);
        return;
    }
    if (c.Kind == SdlDrawCommand::Copy && c.Angle == 0 && c.Flip == 0 &&
        shortcuts.CopyStretched(c, redrawClip ? currentClip : std::nullopt))
        return;
    SDL_SetTextureColorMod(c.Handle, c.Tint.r, c.Tint.g, c.Tint.b);
    SDL_SetTextureAlphaMod(c.Handle, c.Tint.a);
    SDL_SetTextureBlendMode(c.Handle, c.Blend);
    if (c.Kind == SdlDrawCommand::Geometry) {
        // Two triangles share the diagonal from corner 0 to corner 2, so the vertices must go
        // round the quad in order.
        static const int INDICES[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, c.Handle, c.Vertices, 4, INDICES, 6);
    } else if (c.Angle == 0 && c.Flip == 0) {
        SDL_RenderCopyF(renderer, c.Handle, &c.Src, &c.Dst);
    } else {
        // The null centre turns the copy about the middle of Dst, which CommandBounds relies on.
        SDL_RenderCopyExF(renderer, c.Handle, &c.Src, &c.Dst, c.Angle, nullptr,
                          static_cast<SDL_RendererFlip>(c.Flip));
    }
}

bool SdlGraphicsDevice::ApplyClip(const std::optional<Rectangle>& scissor)
{
    std::optional<Rectangle> clip = scissor;
    if (redrawClip)
        clip = clip ? Rectangle::Intersect(*clip, *redrawClip) : *redrawClip;
    if (clip && clip->IsEmpty())
        return false; // SDL would treat an empty clip as none
    // currentClip mirrors the renderer's clip to save calls, so code that sets the SDL clip
    // directly must bring it back in step, as PresentTarget does.
    if (clip == currentClip)
        return true;
    currentClip = clip;
    if (clip) {
        SDL_Rect r{clip->X, clip->Y, clip->Width, clip->Height};
        SDL_RenderSetClipRect(renderer, &r);
    } else {
        SDL_RenderSetClipRect(renderer, nullptr);
    }
    return true;
}

void SdlGraphicsDevice::SkipUnchangedFrames(bool on)
{
    if (on == skipUnchanged)
        return;
    for (const auto& command : frame)
        Execute(command); // what was drawn so far still lands
    frame.clear();
    lastPresented.clear();
    skipUnchanged = on;
    // Queued commands run later with the texture handles they hold, so a texture must not be
    // destroyed between its draw and Present.
    life->DeferDestroy = on;
    if (!on)
        DestroyPendingTextures();
}

void SdlGraphicsDevice::Present()
{
    std::optional<Rectangle> changed;
    if (skipUnchanged) {
        // The picture on screen is this frame already: drawing it again would change no pixel.
        if (!redrawNeeded && frame == lastPresented) {
            frame.clear();
            ++skippedFrames;
            shortcuts.FrameSkipped();
            DestroyPendingTextures();
            return;
        }
        // Redrawing a part works only if the rest of the last picture is still there. No value
        // from ChangedArea leads to a full replay.
        if (retained && !redrawNeeded)
            changed = ChangedArea(frame, lastPresented, BackBufferWidth(), BackBufferHeight());
        redrawClip = changed;
        for (const auto& command : frame) {
            // Unchanged commands that touch the area run again as well, since they may lie under
            // or over what changed; their order is kept.
            const auto bounds = changed ? CommandBounds(command) : std::nullopt;
            if (!bounds || bounds->Intersects(*changed))
                Execute(command);
        }
        lastPresented.swap(frame);
        frame.clear();
        redrawNeeded = false;
    }
    // Lands a clear that no draw followed. It must come before redrawClip is reset, or it would
    // wipe the whole buffer in a partial redraw.
    RunPendingClear();
    redrawClip.reset();
    ApplyClip(std::nullopt);
    shortcuts.FrameDrawn(!changed);
    if (window && target) {
        PresentTarget();
    } else if (window && life->SoftwareRenderer && changed && !changed->IsEmpty()) {
        // The window surface is sent to the screen only where it changed.
        SDL_RenderFlush(renderer);
        // SDL batches its drawing, so the flush has to come first or the surface would be sent
        // without the new pixels.
        const SDL_Rect r{changed->X, changed->Y, changed->Width, changed->Height};
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
    } else if (window) {
        SDL_RenderPresent(renderer);
    } else {
        SDL_RenderFlush(renderer);
    }
    ++presentedFrames;
    DestroyPendingTextures();
}

void SdlGraphicsDevice::PresentTarget()
{
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    // Pixel for pixel: no blending and no filtering to pay for.
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer, target, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    // The next frame draws into the target again; the clip and its mirror are both reset so that
    // they agree.
    SDL_SetRenderTarget(renderer, target);
    currentClip.reset();
    SDL_RenderSetClipRect(renderer, nullptr);
}

void SdlGraphicsDevice::Invalidate()
{
    // Makes the next Present with skipping on replay the whole frame, even if its commands match
    // the last ones.
    redrawNeeded = true;
}

} // namespace platform
