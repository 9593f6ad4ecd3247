#include "framework/FontHelper.h"

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"

namespace framework {

std::vector<std::pair<std::string, platform::Vector2>> FontHelper::GlobalFontOffset;

platform::Vector2 FontHelper::GetGlobalFontOffset(const BMFont& font)
{
    // Kept in the font itself, so a font loaded later at a freed address never
    // inherits another font's offset.
    if (font.resolvedGlobalOffset)
        return *font.resolvedGlobalOffset;
    platform::Vector2 offset;
    for (const auto& [key, value] : GlobalFontOffset) {
        if (AssetHelper::GetBMFont(key) == &font) {
            offset = value;
            break;
        }
    }
    font.resolvedGlobalOffset = offset;
    return offset;
}

} // namespace framework
