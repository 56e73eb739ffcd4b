#pragma once
// The asset makers' DDS files: one level of a square RGBA image, DXT1 or DXT5 (stb_dxt).
#include <vector>

// `rgba` holds size x size pixels, rows top-down; `size` is a multiple of 4. DXT5 keeps alpha.
std::vector<unsigned char> DxtDDS(const std::vector<unsigned char>& rgba, int size, bool dxt5);
