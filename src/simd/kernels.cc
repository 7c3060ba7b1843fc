/*
 * Prefers the AVX2 table to the generic one and stores the choice, which later kernels() calls
 * reuse.
 */
#include "simd/kernels.h"

#include "simd/avx2.h"

namespace icaddlint::simd {

std::atomic<const Kernels*> chosenKernels{nullptr};

const Kernels& chooseKernels() {
  const Kernels* chosen = avx2Kernels() != nullptr ? avx2Kernels() : &genericKernels();
  chosenKernels.store(chosen, std::memory_order_relaxed);
  return *chosen;
}

}  // namespace icaddlint::simd
