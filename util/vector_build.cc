/*
 * Asks the running processor about AVX2, so choose_build() never returns an AVX2 build it lacks.
 */
#include "util/vector_build.h"

namespace util {

bool runs_avx2() {
#if defined(UTIL_HAS_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace util
