// How the stream layer puts an output file in place without ever leaving a
// broken one behind. Internal to text_stream/: callers use open_write(),
// close() and discard().
//
// A regular file, or a name that does not exist yet, is written to a new
// file beside it ("NAME.tmp.XXXXXX", made by mkostemp) and renamed over it
// only once the whole of it is written, synced and closed; until then the
// old file keeps every byte, and a failed run or a SIGHUP, SIGINT or SIGTERM
// removes the new one. Anything else is written in place, as a user expects
// of it: a character device, a FIFO, a pipe or file reached through a
// descriptor's name (/dev/stdout), a file with other hard links (a rename
// would cut them), and a file whose directory lets nobody create a file.
#ifndef TEXT_STREAM_OUTPUT_FILE_H_
#define TEXT_STREAM_OUTPUT_FILE_H_

#include <cstddef>

#include <sys/types.h>

namespace dos::output_file {

constexpr int kPathSize = 4096;

// What an output being written needs for its end: where the new file is and
// what it replaces. `temporary` is empty for an output written in place.
struct Replacement {
  char temporary[kPathSize] = {};
  char target[kPathSize] = {};
  mode_t mode = 0;  // the permission bits the new file gets
  off_t written = 0;       // bytes written to the new file
  off_t reserved = 0;      // space taken for it on the disk, from its start
  bool reserving = true;   // until the file system or the disk says no
};

// Copies into `path` the entry that opening `name` reaches or creates:
// `name` itself, or what a chain of symbolic links ends at. Returns false
// when that cannot be told: the path does not fit, a link cannot be read or
// the chain does not end.
bool final_entry(const char* name, char* path);

// Opens `name` (no spaces before it) for writing, as the header says: a new
// file beside it, or the file itself, created or emptied. Returns the
// descriptor, or -1 with errno set when neither can be done.
int open(const char* name, Replacement* replacement);

// Takes space on the disk for a new file ahead of its writes, as it grows
// by `count` bytes from what it holds: a write then finds its blocks taken
// and reserves none a page at a time, which costs the kernel less than the
// writes themselves. Each step takes as much again as the file holds, up to
// kMostReservedAhead. Only a hint: a file system that cannot, a full disk or
// a size limit just ends it, and the writes go on as they would have. An
// output written in place is left alone.
constexpr off_t kMostReservedAhead = 64 << 20;
void reserve_ahead(int fd, Replacement* replacement, std::size_t count);

// Counts `count` bytes written to `fd`.
inline void count_written(Replacement* replacement, std::size_t count) {
  replacement->written += static_cast<off_t>(count);
}

// When a finished output is synced to the disk: at once, or, for an output
// that is kept, with all the others kept, by one sync of their file system
// before the first is put in place.
enum class Sync : unsigned char { kNow, kWithTheKept };

// Makes the output written to `fd` ready to be put in place: gives back the
// space taken past its end, gives it its mode, syncs it to the disk when
// `sync` says and closes `fd`, whatever happens. Returns 0, or -1 with
// errno set when any of that fails; the output must then be abandoned.
int finish(int fd, Replacement* replacement, Sync sync = Sync::kNow);

// Puts a finished output in place. Returns 0, or -1 with the rename's errno
// when it cannot be renamed, in which case the new file is removed and the
// old one left as it was.
int install(Replacement* replacement);

// Closes `fd` unless it is -1 and removes the new file: the old one stays
// as it was. An output written in place keeps what was written.
void abandon(int fd, Replacement* replacement);

// Keeps a finished output's names apart from its stream, until every
// output kept is put in place by install_kept() or removed by
// remove_kept(). Returns false, removing the new file, when the room for
// the names is full.
bool keep(Replacement* replacement);

// Syncs the file systems that hold the outputs kept, then puts each in
// place, in the order they were kept. Returns 0, or -1 with errno set when a
// sync fails (all are removed) or one cannot be renamed (it and those after
// it are).
int install_kept();

// Removes every output kept.
void remove_kept();

// Makes SIGHUP, SIGINT and SIGTERM, unless they are ignored, remove every
// new file not yet in place and then end the program as they would have.
void remove_new_files_on_signals();

}  // namespace dos::output_file

#endif  // TEXT_STREAM_OUTPUT_FILE_H_
