/*
 * Writes one warning line per call: the short overload hands a null reason and the stream layer's
 * last error to the long one, which picks its format by which of reason and error it has.
 */
#include "link_extractor/failures.h"

#include <cstring>

#include "text_stream/console.h"
#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace parn {

void say_why(const char* name, const char* why, int error) {
  dos::Stream* const errors = dos::warnings();
  if (!why) {
    // A failure that carries no errno is still said.
    dos::write_format(errors, "parn: %s: %s\n", {name, error ? std::strerror(error) : "failed"});
  } else if (error == 0) {
    dos::write_format(errors, "parn: %s: %s\n", {name, why});
  } else {
    dos::write_format(errors, "parn: %s: %s: %s\n", {name, why, std::strerror(error)});
  }
}

void say_why(const char* name) { say_why(name, nullptr, dos::last_error()); }

}  // namespace parn
