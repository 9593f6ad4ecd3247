#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/system/Math.h"

namespace testsupport {

// A w x h PNG whose pixel (x, y) is paint(x, y) (straight alpha), as bytes.
std::vector<uint8_t> PngBytes(int w, int h, const std::function<platform::Color(int x, int y)>& paint);
// The same as a JPEG (quality 90).
std::vector<uint8_t> JpegBytes(int w, int h, const std::function<platform::Color(int x, int y)>& paint);

} // namespace testsupport
