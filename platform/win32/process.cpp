#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace kestravuna::platform {

namespace {

std::atomic<int> stopSignal = 0;

// Runs on a thread of its own that the console starts for the key.
BOOL WINAPI AskToStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  int none = 0;
  // The second key goes on to the default handler, which ends the process.
  return stopSignal.compare_exchange_strong(none, SIGINT) ? TRUE : FALSE;
}

}  // namespace

void PrepareProcess() {
  // A crash ends the process without the error reporting dialog, which would offer to send a
  // dump of its memory. Windows has no limit of open files to raise.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // Ctrl-C ends the process even where it was started with the key ignored (a new process
  // group does that); without a console this does nothing.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
}

void CatchStopSignals() { ::SetConsoleCtrlHandler(AskToStop, TRUE); }

int StopSignal() noexcept { return stopSignal.load(); }

}  // namespace kestravuna::platform
