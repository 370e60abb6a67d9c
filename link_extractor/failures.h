// How parn says why a run failed. Beside the line it has always printed on
// the messages stream ("file open error (out)"), each failure is said once
// more on standard error, in the usual form of a Unix tool: the file and
// why, "parn: nodir/out.txt: No such file or directory".
#ifndef LINK_EXTRACTOR_FAILURES_H_
#define LINK_EXTRACTOR_FAILURES_H_

namespace parn {

// Says on the warnings stream "parn: NAME: WHY", with the name as it was
// given. WHY is `why` when `error` is 0, the system's text for the errno
// value `error` when `why` is null, and else both: "WHY: text".
void say_why(const char* name, const char* why, int error = 0);

// The same for a failure the stream layer reported: its dos::last_error().
void say_why(const char* name);

}  // namespace parn

#endif  // LINK_EXTRACTOR_FAILURES_H_
