// Writes the six faces of the default skybox as DXT1 DDS files (256x256, one level):
// default_{right,left,top,bottom,back,front}.dds, the cube-map faces +X, -X, +Y, -Y, +Z, -Z.
// A sea-sky gradient from a hazy horizon to a deep zenith, a darker sea below the horizon and a
// low sun; colours are sRGB bytes, as the skybox is sampled as sRGB. The output is deterministic.
//
// Usage: MakeSkybox <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DdsWriter.h"

namespace {

constexpr int kSize = 256;

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The sky seen along the (not normalised) direction.
Colour Sky(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const Colour zenith{28, 64, 122}, horizon{170, 196, 210}, seaNear{22, 58, 70}, seaFar{92, 128, 140};
    Colour c = y >= 0 ? Mix(horizon, zenith, std::pow(y, 0.6)) : Mix(seaFar, seaNear, std::pow(-y, 0.5));
    // A low sun towards -Z and +X, with a soft glow.
    const double sx = 0.45, sy = 0.22, sz = -0.866;
    const double sl = std::sqrt(sx * sx + sy * sy + sz * sz);
    const double facing = (x * sx + y * sy + z * sz) / sl;
    const Colour sun{255, 244, 214};
    c = Mix(c, sun, std::pow(std::max(0.0, facing), 64.0) * 0.8);
    if (facing > 0.9994) c = sun;
    return c;
}

// Direction of a face texel; s and t run from -1 to 1 along the rows and down the columns.
void Direction(int face, double s, double t, double& x, double& y, double& z) {
    switch (face) {
    case 0: x = 1; y = -t; z = -s; break;   // +X right
    case 1: x = -1; y = -t; z = s; break;   // -X left
    case 2: x = s; y = 1; z = t; break;     // +Y top
    case 3: x = s; y = -1; z = -t; break;   // -Y bottom
    case 4: x = s; y = -t; z = 1; break;    // +Z back
    default: x = -s; y = -t; z = -1; break; // -Z front
    }
}

std::vector<unsigned char> Face(int face) {
    std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            double x, y, z;
            Direction(face, (px + 0.5) / kSize * 2 - 1, (py + 0.5) / kSize * 2 - 1, x, y, z);
            const Colour c = Sky(x, y, z);
            unsigned char* p = &rgba[(size_t(py) * kSize + px) * 4];
            p[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r, 0.0, 255.0)));
            p[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g, 0.0, 255.0)));
            p[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b, 0.0, 255.0)));
            p[3] = 255;
        }
    }
    return DxtDDS(rgba, kSize, false);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    static const char* names[] = {"right", "left", "top", "bottom", "back", "front"};
    for (int face = 0; face < 6; ++face) {
        const std::string path = std::string(argv[1]) + "/default_" + names[face] + ".dds";
        const std::vector<unsigned char> bytes = Face(face);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
