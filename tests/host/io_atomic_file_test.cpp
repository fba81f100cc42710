// Replacing files as a whole: the target is either the old file or the new
// one, links and permissions are kept, other files are left alone, and a
// file the user may not write is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/source_dir.h"
#include "../support/write_failures.h"
#include "host/io/atomic_file.h"
#include "host/io/interrupt_cleanup.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;

class AtomicFile : public ::testing::Test {
protected:
  AtomicFile() {
    dir = fs::temp_directory_path() /
          ("umbrafold-atomic-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~AtomicFile() override { fs::remove_all(dir); }

  fs::path write(const std::string &name, const std::string &text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  static std::string read(const fs::path &path) {
    const auto bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
  }
  static void replace(const fs::path &path, const std::string &text) {
    replaceFileAtomically(
        path, {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
  }
  static mode_t modeOf(const fs::path &path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s.st_mode & 07777;
  }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto &entry : fs::directory_iterator(dir))
      list.push_back(entry.path().filename().string());
    std::sort(list.begin(), list.end());
    return list;
  }

  fs::path dir;
};

TEST_F(AtomicFile, ReplacesTheFileAndLeavesOtherNamesAlone) {
  // Files and folders of the names a writer might use for its temporary.
  const fs::path target = write("scene.scene", "old");
  write("scene.scene.partial", "mine");
  write("scene.scene.tmp", "mine too");
  fs::create_directories(dir / "scene.scene~" / "inside");
  replace(target, "new");
  replace(dir / "fresh.scene", "first");
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(read(dir / "fresh.scene"), "first");
  EXPECT_EQ(read(dir / "scene.scene.partial"), "mine");
  EXPECT_EQ(read(dir / "scene.scene.tmp"), "mine too");
  EXPECT_TRUE(fs::is_directory(dir / "scene.scene~" / "inside"));
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "fresh.scene", "scene.scene", "scene.scene.partial",
                         "scene.scene.tmp", "scene.scene~"}));
}

TEST_F(AtomicFile, FollowsLinksToTheRealFile) {
  fs::create_directories(dir / "real");
  const fs::path real = write("real/scene.scene", "old");
  fs::create_symlink("real/scene.scene", dir / "link.scene");
  fs::create_symlink("link.scene", dir / "link2.scene"); // a link to a link
  fs::create_symlink("real/later.scene", dir / "dangling.scene");
  replace(dir / "link2.scene", "new");
  replace(dir / "dangling.scene", "made");
  EXPECT_TRUE(fs::is_symlink(dir / "link.scene"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.scene"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.scene"));
  EXPECT_EQ(read(real), "new");
  EXPECT_EQ(read(dir / "real" / "later.scene"), "made");
}

TEST_F(AtomicFile, KeepsTheFilesPermissionsAndGivesNewOnesTheUmasks) {
  for (mode_t mode : {0600, 0640, 0755}) {
    const fs::path file = write("m" + std::to_string(mode), "old");
    ::chmod(file.c_str(), mode);
    replace(file, "new");
    EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
  }
  const mode_t mask = ::umask(022);
  replace(dir / "new.scene", "new");
  ::umask(mask);
  EXPECT_EQ(modeOf(dir / "new.scene"), 0644u);
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path target = write("frame.png", "the good frame");
  {
    umbrafold::testing::FileSizeLimit full(64); // as a full disk does
    try {
      replace(target, std::string(4096, 'x'));
      FAIL() << "a write past the limit succeeded";
    } catch (const FileWriteError &e) {
      EXPECT_EQ(e.path(), target.string());
      EXPECT_NE(e.reason().find("cannot write"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(read(target), "the good frame");
  EXPECT_EQ(names(), std::vector<std::string>{"frame.png"});
}

TEST_F(AtomicFile, RefusesWhatItMayNotOrCannotReplace) {
  // A read-only file in a folder anyone may write: only its owner (root
  // here, or the test's user) could change it.
  ::chmod(dir.c_str(), 0777);
  const fs::path readOnly = write("read-only.scene", "kept");
  ::chmod(readOnly.c_str(), ::geteuid() == 0 ? 0644 : 0444);
  EXPECT_TRUE(umbrafold::testing::asUnprivilegedUser([&] {
    try {
      replace(readOnly, "replaced");
    } catch (const FileWriteError &e) {
      return e.reason().find("Permission denied") != std::string::npos;
    }
    return false;
  }));
  EXPECT_EQ(read(readOnly), "kept");

  fs::create_directories(dir / "folder.scene");
  EXPECT_THROW(replace(dir / "folder.scene", "x"), FileWriteError);
  EXPECT_THROW(replace(dir / "no" / "such" / "folder.scene", "x"),
               FileWriteError);
  fs::create_symlink("loop.scene", dir / "loop.scene");
  EXPECT_THROW(replace(dir / "loop.scene", "x"), FileWriteError);
}

// Another program's change between the read and the rename is not lost:
// the write is refused and leaves no temporary file.
TEST_F(AtomicFile, AFileChangedSinceItWasReadIsNotReplaced) {
  const fs::path file = write("scene", "as read");
  const std::optional<FileIdentity> wasRead = fileIdentity(file);
  ASSERT_TRUE(wasRead);
  const std::string mine = "mine";
  const std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t *>(mine.data()), mine.size());
  // Changed in place (to another size: the time of a change is only as
  // fine as the system's clock tick), and replaced whole by a file of the
  // same size.
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "changed in place" : "replaced");
    const std::string change = inPlace ? "as changed" : "as 2nd ";
    if (inPlace) {
      write("scene", change);
    } else {
      write("other", change);
      fs::rename(dir / "other", file);
    }
    try {
      replaceFileAtomically(file, bytes, &*wasRead);
      ADD_FAILURE() << "replaced";
    } catch (const FileWriteError &e) {
      EXPECT_NE(std::string(e.what()).find("changed by another program"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(read(file), change);
    EXPECT_EQ(names(), std::vector<std::string>{"scene"});
  }
  const std::optional<FileIdentity> now = fileIdentity(file);
  ASSERT_TRUE(now);
  replaceFileAtomically(file, bytes, &*now);
  EXPECT_EQ(read(file), mine);
}

// How a registered file's process ends on signal, run in a child: the
// file is gone and the child ended by the signal itself.
TEST_F(AtomicFile, AnInterruptRemovesTheRegisteredFileAndEndsAsUsual) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const fs::path file = write("temporary", "part of a write");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemovedOnInterrupt registered(file);
      ::raise(signal);
      ::_exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(fs::exists(file));
  }
  // Once released, or under a handler of the program's own, the file stays.
  const fs::path kept = write("kept", "renamed");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      RemovedOnInterrupt registered(kept);
      registered.release();
    }
    ::signal(SIGINT, [](int) { ::_exit(7); });
    RemovedOnInterrupt registered(kept);
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_TRUE(fs::exists(kept));
}

} // namespace
} // namespace umbrafold::host
