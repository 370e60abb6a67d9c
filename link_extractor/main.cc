#include "link_extractor/parn.h"
#include "text_stream/text_stream.h"

int main(int argc, char** argv) {
  int status = parn::run(argc, argv);
  dos::flush(dos::standard_output());
  return status;
}
