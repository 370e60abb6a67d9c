// What the tests of the stream layer look at beside the callers' API.
#ifndef TEXT_STREAM_TESTING_H_
#define TEXT_STREAM_TESTING_H_

namespace dos {

// Number of streams open now, standard output not counted.
int open_stream_count();

}  // namespace dos

#endif  // TEXT_STREAM_TESTING_H_
