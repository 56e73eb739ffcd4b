#pragma once
// A surface description that mesh renderers bind. This is the part the render engine reads: the
// name and the rendering mode that routes a mesh renderer to the opaque or the transparent list.
#include <string>
#include <utility>

namespace VeltraGraphics {

class Material {
public:
    static constexpr int kOpaque = 0;
    static constexpr int kTransparent = 1;

    explicit Material(std::string name_ = std::string()) : name(std::move(name_)) {}

    std::string name;
    int renderingMode = kOpaque; // 0 opaque, 1 transparent
};

} // namespace VeltraGraphics
