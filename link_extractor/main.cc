/*
 * Guards the standard streams, runs parn, then flushes its messages before returning its status.
 */
#include "link_extractor/parn.h"
#include "text_stream/console.h"
#include "text_stream/text_stream.h"

int main(int argc, char** argv) {
  dos::guard_standard_streams();
  int status = parn::run(argc, argv);
  dos::flush(dos::messages());
  return status;
}
