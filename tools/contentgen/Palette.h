#pragma once
#include "Image.h"

// The menus' colours and the small helpers every painter of them uses.
namespace contentgen::palette {

inline Rgba Rgb(int r, int g, int b)
{
    return Rgba::FromBytes(r, g, b);
}

// The two theme colours and their companions.
inline const Rgba BLUE = Rgb(29, 42, 101);
inline const Rgba BLUE_LIGHT = Rgb(62, 88, 178);
inline const Rgba BLUE_DARK = Rgb(16, 24, 62);
inline const Rgba GOLD = Rgb(215, 160, 75);
inline const Rgba GOLD_LIGHT = Rgb(246, 208, 130);
inline const Rgba GOLD_DARK = Rgb(150, 102, 40);
inline const Rgba CREAM = Rgb(248, 242, 226);
inline const Rgba CREAM_DARK = Rgb(226, 214, 186);
inline const Rgba WHITE = Rgb(255, 255, 255);

inline float W(const Image& i)
{
    return static_cast<float>(i.Width());
}
inline float H(const Image& i)
{
    return static_cast<float>(i.Height());
}

} // namespace contentgen::palette
