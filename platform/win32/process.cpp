#include "platform/process.h"

#include <windows.h>

namespace kestravuna::platform {

void PrepareProcess() {
  // A crash ends the process without the error reporting dialog, which would offer to send a
  // dump of its memory. Windows has no limit of open files to raise.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace kestravuna::platform
