#include "platform/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <atomic>

namespace kestravuna::platform {

namespace {

// Written by the signal handler, read by the run: lock-free, so safe from a handler.
std::atomic<int> stopSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void AskToStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  // sigaction is safe in a handler: the next of these signals ends the process.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (const int stop : kStopSignals) ::sigaction(stop, &byDefault, nullptr);
}

}  // namespace

void PrepareProcess() {
  // Best effort: a system that refuses either leaves the process as it was started.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  // The stop signals are the program's own from the start, whatever the parent left them as.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) {
    ::sigaction(signal, &byDefault, nullptr);
    sigaddset(&stops, signal);
  }
  ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // A read or write under way goes on; the run looks at the request between its steps.
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

int StopSignal() noexcept { return stopSignal.load(); }

}  // namespace kestravuna::platform
