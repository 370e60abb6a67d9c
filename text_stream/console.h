// The messages stream and the standard streams: where the programs say what
// they do, kept out of every file of the run.
#ifndef TEXT_STREAM_CONSOLE_H_
#define TEXT_STREAM_CONSOLE_H_

#include "text_stream/text_stream.h"

namespace dos {

// Makes the standard streams and signals safe for the run: a closed
// descriptor 0, 1 or 2 is opened on /dev/null, so that no file the program
// opens takes its place; SIGPIPE and SIGXFSZ are ignored, so that a reader
// that goes away or a file size limit makes a write fail instead of ending
// the run; SIGHUP, SIGINT and SIGTERM remove the outputs not yet in place
// before they end it; and what standard output and error are is noted, for
// open_read(). Called once, first thing in main().
void guard_standard_streams();

// The messages stream: standard output as a text stream, standard error
// once standard output is found to be a file the program reads or writes
// (`prog list book.htm >> list`), and nowhere once standard error is one
// too; a character device, a terminal among them, is never such a file. On
// a terminal every message is shown at once; otherwise what is written is
// shown before the program opens or reads a file. A failed write to it
// only stops further messages. It is never closed; the program flushes it
// when it ends.
Stream* messages();

// The warnings stream: standard error as a text stream, for what a run that
// goes on still has to say beside the messages (a hint, a guess it made).
// What is written to it goes out at once, after every message so far, or
// nowhere when standard error is a file the program reads or writes.
Stream* warnings();

// Keeps the messages out of the file `name`, if it exists, as open_read()
// and open_write() do for each file they open ("-" as an output keeps them
// off standard output). A caller that knows a file of the run before it
// opens it says so first, so that no message shown before the file is
// opened goes into it.
void keep_messages_out_of(const char* name, Use use);

}  // namespace dos

#endif  // TEXT_STREAM_CONSOLE_H_
