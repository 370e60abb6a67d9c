// File identity: whether two names reach one file, so that writing the one
// would destroy or feed back into the other.
#ifndef TEXT_STREAM_SAME_FILE_H_
#define TEXT_STREAM_SAME_FILE_H_

namespace dos {

// True when both names, opened as this layer opens them, reach one file, so
// that writing the one would destroy or feed back into the other: the same
// device and inode when either exists (another spelling, a link); when
// neither exists, the same entry of the same directory, since creating the
// one creates the other (a dangling symbolic link stands for the entry it
// points to). An empty name is never the same as anything, and neither is a
// character device: two names of a terminal or of /dev/null lose nothing.
// When it cannot be told (a loop of links, a path too long to follow, any
// error but "does not exist"), the names count as the same. "-" stands for
// both standard input and standard output, compared by what they are.
bool same_file(const char* first, const char* second);

}  // namespace dos

#endif  // TEXT_STREAM_SAME_FILE_H_
