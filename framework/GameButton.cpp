/*
 * Builds a texture button and tests whether a point hits it. The constructor stores the position
 * in both Center and OrigCenter, so moving Center leaves the starting place readable; the hit test
 * follows Center.
 */
#include "framework/GameButton.h"

#include "framework/AssetHelper.h"
#include "platform/graphics/Texture2D.h"

namespace framework {

GameButton::GameButton(platform::Vector2 position, std::string buttonTex, std::string caption,
                       std::string font, std::optional<platform::Color> captionColor, bool captionMultiline,
                       std::string sound, float scale, int groupID,
                       std::optional<platform::Rectangle> textRectangle)
    : Center(position), OrigCenter(position), ButtonTex(std::move(buttonTex)), Caption(std::move(caption)),
      ButtonFont(std::move(font)), CaptionColor(captionColor.value_or(platform::Color::White())),
      CaptionMultiline(captionMultiline), TextRectangle(textRectangle), GroupID(groupID),
      Sound(std::move(sound)), Scale(scale)
{
}

bool GameButton::Contains(platform::Vector2 point) const
{
    const platform::Texture2D* tex = AssetHelper::GetTexture(ButtonTex);
    if (!tex)
        return false;
    // A 100x40 texture at Scale 0.5 centred on (200, 100) covers x from 175 to 225 and y from 90
    // to 110.
    float w = tex->Width() * Scale;
    float h = tex->Height() * Scale;
    float left = Center.X - w / 2;
    float top = Center.Y - h / 2;
    return left <= point.X && point.X <= left + w && top <= point.Y && point.Y <= top + h;
}

} // namespace framework
