#include "platform/process.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kestravuna::platform {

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
}

}  // namespace kestravuna::platform
