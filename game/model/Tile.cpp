/*
 * Writes a tile as its pips in square brackets, top half first, like [6|4].
 */
#include "game/model/Tile.h"

namespace game::model {

std::string Tile::ToString() const
{
    std::string text;
    text.reserve(5);
    text += '[';
    text += top.ToString();
    text += '|';
    text += bottom.ToString();
    text += ']';
    return text;
}

} // namespace game::model
