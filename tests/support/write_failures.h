// Ways to make writing fail in a test: a limit on the size of files the
// process writes (the write fails with EFBIG, as on a full disk), and
// running a check as an unprivileged user, who may not write a read-only
// file even when the test runs as root.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace umbrafold::testing {

// While it lives, files this process writes cannot grow past limit bytes.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = before_;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit before_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

// The user id of "nobody", which owns nothing a test makes.
inline constexpr uid_t kNobody = 65534;

// Runs check in a child process, as "nobody" when the test runs as root;
// true when check returned true there.
inline bool asUnprivilegedUser(const std::function<bool()> &check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace umbrafold::testing
