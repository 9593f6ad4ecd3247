/*
 * Turns a Wavefront OBJ file into a Model. The text is read whole through ContentFile and parsed
 * by tinyobjloader, then its separate position, normal and texture lists are flattened into one
 * vertex per face corner. An unreadable file, a parse error or an index outside its list ends the
 * load with ModelFormatError.
 */
#include "platform/drawing/Model.h"

#include <tiny_obj_loader.h>

#include <algorithm>

#include "platform/files/ContentFile.h"

namespace platform {

std::shared_ptr<Model> Model::LoadObj(const std::filesystem::path& file)
{
    tinyobj::ObjReaderConfig config;
    // Faces with more than three corners are split, which keeps Indices in groups of three.
    config.triangulate = true;
    config.vertex_color = false;
    config.mtl_search_path = ""; // materials are not read: a model names no other files
    tinyobj::ObjReader reader;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw ModelFormatError("model file not found: " + file.string());
    std::string text;
    try {
        text = ContentFile::Read(file);
    } catch (const std::exception& e) {
        throw ModelFormatError(e.what());
    }
    if (!reader.ParseFromString(text, "", config))
        throw ModelFormatError("cannot read model " + file.string() + ": " + reader.Error());
    const auto& attrib = reader.GetAttrib();
    auto model = std::make_shared<Model>();
    bool first = true;
    for (const auto& shape : reader.GetShapes()) {
        Mesh mesh;
        mesh.Name = shape.name;
        for (const auto& idx : shape.mesh.indices) {
            Vertex v;
            // True when entry i, of per floats, lies wholly inside a list of count floats:
            // position 4 needs 4 * 3 + 3 = 15 of them. A negative index fails too.
            auto in = [](int i, size_t count, int per) { return i >= 0 && size_t(i) * per + per <= count; };
            if (!in(idx.vertex_index, attrib.vertices.size(), 3))
                throw ModelFormatError("model " + file.string() + " has a vertex index outside its list");
            for (int k = 0; k < 3; ++k)
                v.Position[k] = attrib.vertices[size_t(idx.vertex_index) * 3 + k];
            // A negative index means the corner names no normal; it keeps the zeros of Vertex.
            if (idx.normal_index >= 0) {
                if (!in(idx.normal_index, attrib.normals.size(), 3))
                    throw ModelFormatError("model " + file.string() + " has a normal index outside its list");
                for (int k = 0; k < 3; ++k)
                    v.Normal[k] = attrib.normals[size_t(idx.normal_index) * 3 + k];
            }
            if (idx.texcoord_index >= 0) {
                if (!in(idx.texcoord_index, attrib.texcoords.size(), 2))
                    throw ModelFormatError("model " + file.string() +
                                           " has a texture index outside its list");
                for (int k = 0; k < 2; ++k)
                    v.TexCoord[k] = attrib.texcoords[size_t(idx.texcoord_index) * 2 + k];
            }
            // The first corner of the whole model seeds both bounds: starting from the zeros would
            // stretch a model lying between 2 and 5 down to 0.
            for (int k = 0; k < 3; ++k) {
                model->BoundsMin[k] = first ? v.Position[k] : std::min(model->BoundsMin[k], v.Position[k]);
                model->BoundsMax[k] = first ? v.Position[k] : std::max(model->BoundsMax[k], v.Position[k]);
            }
            first = false;
            // Taken before the push, so it is the new vertex's own position. Corners are not
            // shared: the indices run 0, 1, 2 and on.
            mesh.Indices.push_back(uint32_t(mesh.Vertices.size()));
            mesh.Vertices.push_back(v);
        }
        model->Meshes.push_back(std::move(mesh));
    }
    return model;
}

} // namespace platform
