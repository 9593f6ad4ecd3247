/*
 * Stores the size and name unchecked; the destructor is defined out of line.
 */
#include "platform/graphics/Texture2D.h"

#include <utility>

namespace platform {

Texture2D::Texture2D(int width, int height, std::string name)
    : width(width), height(height), name(std::move(name))
{
}

Texture2D::~Texture2D() = default;

} // namespace platform
