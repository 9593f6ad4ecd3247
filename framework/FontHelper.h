#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/system/Math.h"

namespace framework {

class BMFont;

// A fixed drawing offset per bitmap font, by the font's asset key.
class FontHelper {
public:
    // Keys of registered bitmap fonts and their offsets, searched in this order.
    static std::vector<std::pair<std::string, platform::Vector2>> GlobalFontOffset;

    // The offset of the first key whose registered font is this object, else
    // (0, 0); fixed for the font at its first use. A key that the registry does
    // not hold fails with the registry's AssetNotFoundError.
    static platform::Vector2 GetGlobalFontOffset(const BMFont& font);
};

} // namespace framework
