// Files for the tests and the fuzz targets: a temporary directory, one made
// the current directory, and whole-file writes and reads. Needs no test
// framework, so that the fuzz targets use it too.
#ifndef TEST_SUPPORT_FILES_H_
#define TEST_SUPPORT_FILES_H_

#include <map>
#include <string>

namespace test_support {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

  // Writes the file `name`, and the directories its name holds.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  // Every regular file below the directory, by its name relative to it, with
  // its bytes. Symbolic links and directories are left out.
  std::map<std::string, std::string> files() const;

 private:
  std::string path_;
};

// Makes one TempDir, the same for the whole process, the current directory
// while the object lives, so that a run's relative names stay in it, and
// sends the programs' standard output to /dev/null: a fuzz target runs the
// programs in the process itself. The paths relative to where the process
// started work again once the object is gone.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};

// Both throw std::runtime_error when the file cannot be written or read.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace test_support

#endif  // TEST_SUPPORT_FILES_H_
