/*
 * Flushes standard output after the run, whose status it returns unchanged.
 */
#include "bookmark_maker/sorv.h"
#include "text_stream/text_stream.h"

int main(int argc, char** argv) {
  int status = sorv::run(argc, argv);
  dos::flush(dos::standard_output());
  return status;
}
