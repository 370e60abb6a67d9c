// choose_build(): each way to ask gives its build, or none where the
// processor cannot run it.
#include "util/vector_build.h"

#include <gtest/gtest.h>

namespace {

int plain() { return 1; }
int sse2() { return 2; }
int avx2() { return 3; }
using Loop = int (*)();

TEST(ChooseBuild, EachWayGivesItsBuild) {
  using util::VectorBuild;
  const Loop widest = util::runs_avx2() ? avx2 : sse2;
  const Loop only_avx2 = util::runs_avx2() ? avx2 : nullptr;
  const struct {
    const char* name;
    VectorBuild which;
    Loop avx2_build;  // the loop's AVX2 build, or null where there is none
    Loop chosen;
  } cases[] = {
      {"widest", VectorBuild::kWidest, avx2, widest},
      {"widest, no AVX2 build", VectorBuild::kWidest, nullptr, sse2},
      {"plain twin", VectorBuild::kPlainTwin, avx2, plain},
      {"SSE2", VectorBuild::kSse2, avx2, sse2},
      {"AVX2", VectorBuild::kAvx2, avx2, only_avx2},
      {"AVX2, no AVX2 build", VectorBuild::kAvx2, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.chosen, util::choose_build<Loop>(c.which, plain, sse2, c.avx2_build)) << c.name;
    Loop current = plain;
    EXPECT_EQ(c.chosen != nullptr, util::use_build<Loop>(&current, c.which, plain, sse2, c.avx2_build)) << c.name;
    EXPECT_EQ(c.chosen ? c.chosen : plain, current) << c.name << ": unchanged when there is none";
  }
}

}  // namespace
