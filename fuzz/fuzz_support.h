// What the fuzz targets share beside their files (test_support/files.h): a
// failed property that stops the fuzzer, and the references of markup in
// parn -m's fields.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "test_support/files.h"

namespace fuzz {

// Reports a broken property and stops, so that libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// The five references that parn -m leaves in its fields, and what each
// stands for.
constexpr std::pair<std::string_view, char> kMarkupReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};

// Requires every "&" of `field` to begin one of them.
inline void require_markup_references(std::string_view field, const char* property) {
  for (std::size_t at = field.find('&'); at != field.npos; at = field.find('&', at + 1)) {
    bool found = false;
    for (const auto& [form, c] : kMarkupReferences) found = found || field.substr(at).starts_with(form);
    require(found, property);
  }
}

// `field` with those references read, as a URL's parser gets it.
inline std::string with_markup_references_read(std::string_view field) {
  std::string read;
  for (std::size_t at = 0; at < field.size(); ++at) {
    bool found = false;
    for (const auto& [form, c] : kMarkupReferences) {
      if (!found && field.substr(at).starts_with(form)) {
        read += c;
        at += form.size() - 1;
        found = true;
      }
    }
    if (!found) read += field[at];
  }
  return read;
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
