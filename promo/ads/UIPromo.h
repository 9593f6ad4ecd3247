#pragma once
#include <memory>
#include <string>

#include "platform/system/Math.h"
#include "platform/graphics/Texture2D.h"
#include "promo/PromoRecords.h"

namespace promo::ads {

// One carousel entry: a promotion with its decoded image and the play button
// its button data describes. Built once per set-up; only its position moves.
struct UIPromo {
    // Carousel coordinate; entry i starts at -i * image width.
    float XPositionForAnimation = 0;
    UIPromo* NextPromo = nullptr;
    UIPromo* PrevPromo = nullptr;
    std::shared_ptr<PromoResult> Promo;
    // Design coordinates, for the image at rest in the centre.
    platform::Rectangle ButtonOnAdRectInGameCoords;
    platform::Color ButtonOnAdColor = platform::Color::White();
    std::string ButtonOnAdText;
    platform::Color ButtonOnAdTextColor = platform::Color::White();
    std::shared_ptr<platform::Texture2D> TextureOfPromoImageFromWeb;
};

} // namespace promo::ads
