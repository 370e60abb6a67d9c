// Which build of a loop made of byte searches a program runs. A loop that
// pays for a vector unit comes in builds: its plain twin, which does the
// same a byte or a line at a time, an SSE2 build where the compiler targets
// SSE2, and an AVX2 build where it knows AVX2, run only by a processor that
// has it. choose_build() is the one place that picks among them.
#ifndef UTIL_VECTOR_BUILD_H_
#define UTIL_VECTOR_BUILD_H_

#if defined(__x86_64__) && defined(__GNUC__)
// The compiler can build functions for AVX2 (with the target attribute).
#define UTIL_HAS_AVX2 1
#endif

namespace util {

// True when the processor runs AVX2.
bool runs_avx2();

// The build of a loop to run: the widest the processor runs (as a program
// does unless a test says otherwise), the loop's plain twin, or the SSE2 or
// the AVX2 build.
enum class VectorBuild : unsigned char { kWidest, kPlainTwin, kSse2, kAvx2 };

// The build `which` of a loop: `plain`, its twin; `sse2`, the loop built of
// the searches of the build's target (their SSE2 twins on x86-64, their
// plain ones where the target has no SSE2); `avx2`, null where AVX2 is not
// known to the compiler. Null when the processor cannot run it.
template <typename Loop>
Loop choose_build(VectorBuild which, Loop plain, Loop sse2, Loop avx2) {
  switch (which) {
    case VectorBuild::kWidest:
      return avx2 && runs_avx2() ? avx2 : sse2;
    case VectorBuild::kPlainTwin:
      return plain;
    case VectorBuild::kSse2:
      return sse2;
    case VectorBuild::kAvx2:
      return avx2 && runs_avx2() ? avx2 : nullptr;
  }
  return nullptr;
}

// Makes `*current` the build `which` of a loop, as choose_build() chooses
// it. Returns false, and changes nothing, when there is none to run.
template <typename Loop>
bool use_build(Loop* current, VectorBuild which, Loop plain, Loop sse2, Loop avx2) {
  const Loop chosen = choose_build(which, plain, sse2, avx2);
  if (chosen) *current = chosen;
  return chosen != nullptr;
}

}  // namespace util

#endif  // UTIL_VECTOR_BUILD_H_
