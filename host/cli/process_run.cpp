/*
 * Runs a child process with fork and execvp and gathers its two output streams through pipes,
 * while a third pipe tells whether exec worked. The parent closes its write ends, reads until both
 * streams end, waits for the child and only then reads the third pipe. A failure to make a pipe or
 * to fork returns the default result.
 */
#include "host/cli/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace umbrafold::host::cli {

namespace {

// Closes a descriptor when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
  void close() {
    if (fd >= 0)
      ::close(fd);
    // Forgetting the number keeps the destructor from closing it again, when it might already
    // belong to another file.
    fd = -1;
  }
};

} // namespace

ProcessResult runProcess(const std::vector<std::string> &argv) {
  ProcessResult result;
  if (argv.empty())
    return result;
  int outPipe[2], errPipe[2], execPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0)
    return result;
  Fd outRead{outPipe[0]}, outWrite{outPipe[1]};
  if (pipe2(errPipe, O_CLOEXEC) != 0)
    return result;
  Fd errRead{errPipe[0]}, errWrite{errPipe[1]};
  // Closed by a successful exec; otherwise carries the child's errno.
  if (pipe2(execPipe, O_CLOEXEC) != 0)
    return result;
  Fd execRead{execPipe[0]}, execWrite{execPipe[1]};

  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0)
    return result;
  if (pid == 0) {
    // With /dev/null as its input the program meets the end of file instead of waiting at the
    // terminal.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0)
      dup2(devNull, 0);
    // The copies made by dup2 do not inherit close-on-exec, so they survive exec while the
    // original pipe ends close.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execvp(args[0], args.data());
    // Saved first, since write may change errno.
    const int error = errno;
    (void)!write(execPipe[1], &error, sizeof error);
    // Unlike exit, this does not flush the stdio buffers copied from the parent, whose text would
    // appear twice.
    _exit(127);
  }
  // While the parent holds a write end open, the matching read never reports the end.
  outWrite.close();
  errWrite.close();
  execWrite.close();

  // Both streams are watched together: reading one to its end first could block forever once the
  // child fills the other pipe.
  pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
  std::string *into[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        into[i]->append(buffer, size_t(n));
      else if (n == 0 || errno != EINTR) {
        // poll skips entries with a negative descriptor.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  int childErrno = 0;
  // Zero bytes mean that exec closed the pipe; an errno in it means the program did not start.
  result.started = read(execRead.fd, &childErrno, sizeof childErrno) == 0;
  if (WIFEXITED(waitStatus))
    result.status = WEXITSTATUS(waitStatus);
  else if (WIFSIGNALED(waitStatus))
    result.status = 128 + WTERMSIG(waitStatus);
  return result;
}

} // namespace umbrafold::host::cli
