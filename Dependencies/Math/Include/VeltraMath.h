#pragma once
// The engine's math library: vectors, Euler angles, 4×4 and 3×3 matrices. Header-only.
#include "MathCommon.h"
#include "Vector.h"
#include "Matrix4x4.h"
#include "Matrix3x3.h"
