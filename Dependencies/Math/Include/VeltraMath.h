#pragma once
// The engine's math library: vectors, Euler angles, 4×4 and 3×3 matrices. Header-only and
// allocation-free. Failed preconditions (a singular 4×4 inverse) go through the assertion hook in
// MathCommon.h, which the engine points at its own assertion report.
#include "MathCommon.h"
#include "Vector.h"
#include "Matrix4x4.h"
#include "Matrix3x3.h"
