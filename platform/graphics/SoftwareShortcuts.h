#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/Math.h"
#include "platform/graphics/PartialRedraw.h"

#include <SDL_render.h>

namespace platform {

// What SDL's software renderer is spared, with the pixels it would have drawn:
// scaled copies drawn from a stretched copy made once, translucent fills drawn
// as a copy of a texture of their colour (a wash) or not at all where they
// round away, and opaque textures kept in a window's own format. Off on an
// accelerated renderer, where every call draws as SDL would.
class SoftwareShortcuts {
public:
    // On when `software`; `opaqueFormat` is what opaque textures are kept in
    // (SDL_PIXELFORMAT_UNKNOWN: RGBA32 like the rest). The window is null offscreen.
    void Start(SDL_Renderer* renderer, SDL_Window* window, bool software, Uint32 opaqueFormat);

    Uint32 OpaqueFormat() const { return opaqueFormat; }

    // The back buffer is width x height (at the start and after each resize).
    // Every picture is drawn at a new size then, so the stretched copies kept
    // so far are stale: one goes when its picture is stretched at the new size,
    // the rest after the first frame drawn whole. The kept copies' bytes are
    // bounded by a few back buffers of this size.
    void BackBufferSized(int width, int height);
    // Called after each frame; `whole` when every call of it was drawn.
    void FrameDrawn(bool whole);
    // Called after a frame not drawn, the same as the last one.
    void FrameSkipped();

    // A copy of `src` to `dst` large and scaled enough to be drawn from its
    // stretched copy, cut exactly to any clip.
    bool CopiedFromStretched(const SDL_Rect& src, const SDL_FRect& dst) const;
    // The kept stretched copy of the texture's `src` at `dst`, if any, counts as
    // drawn by the frame being gathered, even where a partial redraw leaves its
    // draw out: it is not let go for another size of its picture while the
    // frame shows it.
    void MarkStretchedDrawn(uint64_t serial, const SDL_Rect& src, const SDL_FRect& dst);
    // A scaled copy that SDL would have to cut itself to `partialClip`, the clip
    // it has while a partial redraw runs (none otherwise).
    bool CutScaledByClip(const SdlDrawCommand& copy, const std::optional<Rectangle>& partialClip) const;
    // Draws an unturned, unflipped copy unscaled from its stretched copy, where
    // it is one of those above; false (nothing drawn) otherwise.
    bool CopyStretched(const SdlDrawCommand& copy, const std::optional<Rectangle>& partialClip);
    // Stretched copies made for the cache so far, and the bytes of those kept (tests).
    long CopiesMade() const { return copiesMade; }
    size_t KeptBytes() const { return stretchedBytes; }

    // Draws a Fill command, as a wash, as SDL's fill, or not at all.
    void FillSolid(const SdlDrawCommand& fill);

private:
    struct StretchedCopy;
    // The kept copy of the texture's `src` at `dst`'s size, marked drawn this frame.
    StretchedCopy* Kept(uint64_t serial, const SDL_Rect& src, const SDL_FRect& dst);
    // The cached stretched copy of a large scaled copy; null when none can be made.
    SDL_Texture* Stretched(const SdlDrawCommand& copy);
    // Lets the kept copies go that `drop` picks.
    template <class Pick> void LetGo(Pick drop);
    // The stretched copy of a small cut one, in the top-left of a scratch
    // texture that the next such copy draws over; null when none can be made.
    SDL_Texture* StretchedInScratch(const SdlDrawCommand& copy);
    Uint32 StretchedFormat(const SdlDrawCommand& copy) const;
    // The copy's source stretched to its size, into the top-left of `into`.
    void StretchInto(SDL_Texture* into, const SdlDrawCommand& copy);
    // The current target's format (the window's when it is the target).
    Uint32 TargetFormat() const;
    // Whether a blended fill of the colour (as a wash, or as SDL's fill) leaves
    // every pixel of a target in `format` as it was.
    bool FillChangesNothing(Uint32 format, const SDL_Color& tint, bool wash);

    SDL_Renderer* renderer = nullptr;
    SDL_Window* window = nullptr;
    bool software = false;
    // A software window's format without alpha, which opaque textures are
    // kept in. SDL then blends them at a constant alpha (a fade) onto the
    // window with its fast blitters, where an RGBA texture goes through a
    // plain C loop about five times slower.
    Uint32 opaqueFormat = SDL_PIXELFORMAT_UNKNOWN;
    // A texture drawn scaled (64 x 64 pixels or more) is stretched into a
    // texture of the size it is drawn at once, not on every frame, and that is
    // copied unscaled: at any window size but the design's, every screen draws
    // all its pictures scaled. Textures never change once made, so their
    // serial, the source part and the size name the copy; the least recently
    // used goes, so a picture that changes size each frame (a pulse, a fade)
    // does not push out the others.
    struct StretchedCopy {
        uint64_t Serial = 0;
        SDL_Rect Src{};
        int Width = 0, Height = 0;
        SDL_Texture* Handle = nullptr;
        uint64_t LastUse = 0;
        uint64_t LastFrame = 0;
        bool Stale = false; // made before the back buffer's size changed, not drawn since
    };
    static constexpr size_t MAX_STRETCHED_COPIES = 32;
    // Room for a screen's background, the one it slides over in a transition,
    // and its pictures. What the current frame draws is kept beyond it: letting
    // it go would stretch it again on every frame.
    static constexpr size_t BACK_BUFFERS_KEPT = 3;
    std::vector<StretchedCopy> stretched;
    size_t stretchedBytes = 0;
    size_t stretchedBudget = 0; // 0: no size known yet, only the count bounds them
    int backBufferWidth = 0, backBufferHeight = 0;
    bool staleKept = false;
    uint64_t stretchUses = 0;
    uint64_t frames = 0;
    long copiesMade = 0;
    // Small copies a partial redraw's clip cuts are stretched into one of these
    // (RGBA32, and the opaque format) on each draw, never cached.
    struct Scratch {
        SDL_Texture* Handle = nullptr;
        int Width = 0, Height = 0;
    };
    static constexpr int MAX_SCRATCH_PIXELS = 256 * 256;
    Scratch scratch[2];
    // A large translucent fill is drawn as an unscaled copy of this texture of
    // its size and colour, kept while they stay the same.
    SDL_Texture* wash = nullptr;
    int washWidth = 0, washHeight = 0;
    Uint32 washFormat = 0;
    SDL_Color washColor{};
    // What FillChangesNothing found, by target format, colour and path.
    struct InvisibleFill {
        Uint32 Format = 0;
        SDL_Color Tint{};
        bool Wash = false;
        bool ChangesNothing = false;
    };
    std::vector<InvisibleFill> invisibleFills;
};

// Whether SDL's software blend of the colour, as a fill or as a copy of a
// texture of it without alpha (a wash), leaves every pixel of a target in
// `format` as it was.
bool BlendChangesNothing(Uint32 format, SDL_Color tint, bool wash);

} // namespace platform
