// One whole run of sorv over two fuzzed URL lists, a.txt and b.txt, which
// may include themselves and each other. The run ends with one of its
// statuses, leaves no file open, and writes a document that opens and
// closes its list block.
#include <cstdint>
#include <string>

#include "bookmark_maker/sorv.h"
#include "fuzz/fuzz_support.h"
#include "text_stream/console.h"
#include "text_stream/test_hooks.h"
#include "text_stream/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test_support::ScratchDirectory scratch;
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Keep every name the lists may include inside the scratch directory.
  if (bytes.find('/') != std::string::npos) return 0;
  const std::size_t cut = data[0] % (bytes.size() + 1);
  test_support::write_file("a.txt", bytes.substr(0, cut));
  test_support::write_file("b.txt", bytes.substr(cut));
  const bool netscape = data[1] & 1;

  const char* argv[] = {"sorv", "a.txt", "out.htm", "-ns", "user"};
  const int status = sorv::run(netscape ? 5 : 3, argv);
  dos::flush(dos::messages());
  fuzz::require(status == sorv::kExitSuccess, "the run succeeds");
  fuzz::require(dos::open_stream_count() == 0, "no file stays open");
  const std::string document = test_support::read_file("out.htm");
  fuzz::require(document.size() >= 19 &&
                    document.compare(document.size() - 10, 10, "</DL><P>\r\n") == 0,
                "the document ends its list block");
  return 0;
}
