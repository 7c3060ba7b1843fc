#pragma once

// The AVX2 kernels, for kernels() to choose: null where the processor (or
// the build) has none.

#include "simd/kernels.h"

namespace icaddlint::simd {

const Kernels* avx2Kernels();

}  // namespace icaddlint::simd
