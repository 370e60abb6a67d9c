#include "link_extractor/html/encoding/encoding.h"
#include <gtest/gtest.h>
TEST(Encoding, Builds) {}
