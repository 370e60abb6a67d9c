// The decimal digits of a number, written without the C library's
// formatting.
#ifndef UTIL_DECIMAL_H_
#define UTIL_DECIMAL_H_

#include <cstddef>

namespace util {

// Room for the digits of any long, its sign included.
constexpr std::size_t kDecimalRoom = 21;

// Writes `number` in decimal, a "-" before a negative one, so that it ends
// just before `end`; returns where it begins.
inline char* decimal_before(char* end, long number) {
  // The negative value holds every long, the most negative included.
  long rest = number < 0 ? number : -number;
  do {
    *--end = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) *--end = '-';
  return end;
}

}  // namespace util

#endif  // UTIL_DECIMAL_H_
