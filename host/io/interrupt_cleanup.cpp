/*
 * Keeps a fixed table of paths that a signal handler unlinks before the process ends. Constructing
 * a RemovedOnInterrupt fills a free slot and releasing it frees the slot; the first registration
 * installs the handler and the last release uninstalls it. A mutex orders the threads, while the
 * handler, which must not lock, relies on each slot's atomic flag.
 */
#include "host/io/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace umbrafold::host {

namespace {

// A write's temporary file and an edit's lock at once, with room to spare.
constexpr int kSlots = 8;
constexpr int kSignals[] = {SIGINT, SIGTERM};

struct Slot {
  char path[PATH_MAX + 1] = {};
  std::atomic<bool> used{false};
};

Slot slots[kSlots];
// Guards the slots' filling and the handlers' installing; never taken in
// the handler.
std::mutex slotsLock;
int registered = 0;
struct sigaction before[std::size(kSignals)];
bool installed[std::size(kSignals)] = {};

extern "C" void removeAndEnd(int signal) {
  for (Slot &slot : slots)
    if (slot.used.load(std::memory_order_acquire))
      ::unlink(slot.path);
  // The signal is blocked while its handler runs, so the raised one stays pending and takes the
  // default action once this function returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// Installs the handler where the signal would end the process without it.
void install() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current {};
    ::sigaction(kSignals[i], nullptr, &current);
    // An ignored signal is skipped too: SIG_IGN is not SIG_DFL, so it stays ignored.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    // Blocks both signals during the handler, so that one cannot interrupt the other's cleanup.
    for (int s : kSignals)
      sigaddset(&action.sa_mask, s);
    installed[i] = ::sigaction(kSignals[i], &action, &before[i]) == 0;
  }
}

void uninstall() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (installed[i]) {
      ::sigaction(kSignals[i], &before[i], nullptr);
      installed[i] = false;
    }
}

} // namespace

RemovedOnInterrupt::RemovedOnInterrupt(const std::filesystem::path &path) {
  // Made absolute, since the working directory may change before a signal arrives.
  const std::string text = std::filesystem::absolute(path).string();
  if (text.size() > PATH_MAX)
    return;
  std::lock_guard<std::mutex> guard(slotsLock);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load(std::memory_order_relaxed))
      continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    // The path must be complete before the flag shows it: this release pairs with the handler's
    // acquire.
    slots[i].used.store(true, std::memory_order_release);
    slot_ = i;
    if (registered++ == 0)
      install();
    return;
  }
}

RemovedOnInterrupt::~RemovedOnInterrupt() { release(); }

void RemovedOnInterrupt::release() {
  if (slot_ < 0)
    return;
  std::lock_guard<std::mutex> guard(slotsLock);
  slots[slot_].used.store(false, std::memory_order_release);
  // Makes a second call, such as the destructor's after an explicit release, do nothing.
  slot_ = -1;
  if (--registered == 0)
    uninstall();
}

} // namespace umbrafold::host
