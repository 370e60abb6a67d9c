// How the stream layer puts an output file in place without ever losing an
// old byte before the run has succeeded. Internal to text_stream/: callers
// use open_write(), close() and discard().
//
// An output is put in place in one of three ways:
//
// - Renamed. A regular file, or a name that does not exist yet, is written
//   to a new file beside it ("NAME.tmp.XXXXXX", made by mkostemp, NAME cut
//   to fit a directory entry) that gets the old file's owner and group
//   (those the user may set), mode and extended attributes, and is renamed
//   over it only once the whole of it is written and closed. When it
//   replaces old bytes it is synced to the disk before the rename; a new
//   name, or an empty file, has none to lose and is renamed unsynced: after
//   a crash it may be missing or empty, never half written.
//
// - Copied. A regular file that a rename would change is written in place,
//   and still keeps every old byte until the run has succeeded: a file with
//   other hard links (a rename would cut them), one whose directory takes no
//   new file, one in a sticky directory that the user may not rename over,
//   one whose owner, group or extended attributes a new file could not get,
//   and a regular file that holds bytes reached through a descriptor's name
//   (/dev/stdout >> file).
//   The new bytes go to a new file beside it, or in $TMPDIR (else /tmp) when
//   its directory takes none, and are copied into it at the end; its links,
//   inode, owner and mode stay (the kernel still clears set-user-ID and
//   set-group-ID bits on any write by an unprivileged user). The copy runs
//   in a child process with every signal held: a signal, SIGKILL included,
//   that ends the program during the copy lets the copy finish. Space for
//   the new size is reserved (fallocate) before the first old byte is
//   overwritten, so a full disk, a quota or a size limit fails the run with
//   the old bytes whole. Only a read or write error during the copy, or a
//   crash of the machine before its sync, leaves a file that holds the new
//   bytes up to some point and the old ones after it; the run then fails.
//
// - Written as the run goes: what has no old bytes to keep, a character
//   device (a terminal, /dev/null), a FIFO or socket, and a pipe or an
//   empty file reached through /dev/stdout (> file).
//
// A failed run, or any fatal signal that can be caught and that the
// program does not ignore, removes every new file not yet in place; a
// signal then ends the program as it would have (a core-dumping one still
// dumps core). Faults of the program's own (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) are left to their default action untouched.
#ifndef TEXT_STREAM_OUTPUT_FILE_H_
#define TEXT_STREAM_OUTPUT_FILE_H_

#include <cstddef>

#include <sys/types.h>

namespace dos::output_file {

constexpr int kPathSize = 4096;

// How an output is put in place, as the header says.
enum class Way : unsigned char { kAsItGoes, kRenamed, kCopied };

// What an output being written needs for its end: where the new file is and
// what it replaces. `temporary` is empty for an output written as it goes.
// All zero (a static one, or `Replacement()`) is a fresh one; it has no
// member initializers, so that the program's table of streams costs no
// store, and no page of memory, at its start.
struct Replacement {
  char temporary[kPathSize];
  char target[kPathSize];
  Way way;
  bool old_bytes;        // the target holds bytes that a crash must not lose
  bool existed;          // the target exists: its owner, group, attributes are kept
  bool reserve_refused;  // by the file system or the disk: no more is asked
  mode_t mode;           // the permission bits the new file gets
  uid_t owner;           // the target's owner and group
  gid_t group;
  off_t written;         // bytes written to the new file
  off_t reserved;        // space taken for it on the disk, from its start
};

// Copies into `path` the entry that opening `name` reaches or creates:
// `name` itself, or what a chain of symbolic links ends at. Returns false
// when that cannot be told: the path does not fit, a link cannot be read or
// the chain does not end.
bool final_entry(const char* name, char* path);

// Opens `name` (no spaces before it) for writing, as the header says: a new
// file, or the file itself for one written as the run goes. A regular file
// the user may not write is refused here, as opening it would be, and so is
// an empty name (ENOENT). Returns the descriptor, or -1 with errno set when
// it cannot be done.
int open(const char* name, Replacement* replacement);

// Takes space on the disk for a new file ahead of its writes, as it grows
// by `count` bytes from what it holds: a write then finds its blocks taken
// and reserves none a page at a time, which costs the kernel less than the
// writes themselves. Each step takes as much again as the file holds, up to
// kMostReservedAhead. Only a hint: a file system that cannot, a full disk or
// a size limit just ends it, and the writes go on as they would have. An
// output written as it goes is left alone.
constexpr off_t kMostReservedAhead = 64 << 20;
void reserve_ahead(int fd, Replacement* replacement, std::size_t count);

// Counts `count` bytes written to `fd`.
inline void count_written(Replacement* replacement, std::size_t count) {
  replacement->written += static_cast<off_t>(count);
}

// When a finished output that replaces old bytes is synced to the disk: at
// once, or, for an output that is kept, with all the others kept, by one
// sync of their file system before the first is put in place.
enum class Sync : unsigned char { kNow, kWithTheKept };

// Makes the output written to `fd` ready to be put in place: gives back the
// space taken past its end, gives a new file to be renamed its owner, group,
// mode and extended attributes (or, where it cannot have them, has it
// copied instead), syncs it when it replaces old bytes and `sync` says, and
// closes `fd`, whatever happens. Returns 0, or -1 with errno set when any of
// that fails; the output must then be abandoned.
int finish(int fd, Replacement* replacement, Sync sync = Sync::kNow);

// Puts a finished output in place: renames the new file over the old, or
// copies it into the old one (also where the rename is refused: EPERM,
// EACCES, EBUSY). Returns 0, or -1 with errno set when that fails, in which
// case the new file is removed and the old one keeps every byte, but after
// a read or write error in the middle of a copy (the header says).
int install(Replacement* replacement);

// Closes `fd` unless it is -1 and removes the new file: the old one stays
// as it was. An output written as it goes keeps what was written.
void abandon(int fd, Replacement* replacement);

// Keeps a finished output's names apart from its stream, until every
// output kept is put in place by install_kept() or removed by
// remove_kept(). Returns false, removing the new file, when the room for
// the names is full.
bool keep(Replacement* replacement);

// Syncs the file systems that hold the kept outputs that replace old bytes,
// then puts each in place, in the order they were kept, as install() does.
// Returns 0, or -1 with errno set when a sync fails (all are removed) or one
// cannot be put in place (it and those after it are removed).
int install_kept();

// Removes every output kept.
void remove_kept();

// Makes every fatal signal that can be caught, unless it is ignored, remove
// every new file not yet in place and then end the program as it would
// have: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the real-time
// signals. (The programs ignore SIGPIPE and SIGXFSZ: the write fails.)
void remove_new_files_on_signals();

}  // namespace dos::output_file

#endif  // TEXT_STREAM_OUTPUT_FILE_H_
