#pragma once
#include <string>

namespace platform {

// A texture of a graphics device; each back end derives its own.
class Texture2D {
public:
    virtual ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    const std::string& Name() const { return name; }

protected:
    Texture2D(int width, int height, std::string name);

private:
    int width;
    int height;
    std::string name;
};

} // namespace platform
