#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ModelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A triangle mesh read from a Wavefront OBJ file: one mesh per object or
// group of the file, each with its own vertices (position, normal, texture
// coordinate) and triangle indices.
class Model {
public:
    struct Vertex {
        float Position[3] = {0, 0, 0};
        float Normal[3] = {0, 0, 0};
        float TexCoord[2] = {0, 0};
    };
    struct Mesh {
        std::string Name;
        std::vector<Vertex> Vertices;
        std::vector<uint32_t> Indices; // three per triangle
    };

    // Throws ModelFormatError naming the file when it cannot be read or holds
    // an index outside its lists.
    static std::shared_ptr<Model> LoadObj(const std::filesystem::path& file);

    std::vector<Mesh> Meshes;
    // Smallest and largest corner of all positions (zeros for an empty model).
    float BoundsMin[3] = {0, 0, 0};
    float BoundsMax[3] = {0, 0, 0};
};

} // namespace platform
