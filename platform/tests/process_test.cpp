// The process as the program prepares it: no core file, and as many open files as the system
// allows. Checked in a child process, so that the test runner itself stays as it was.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace kestravuna::platform {
namespace {

TEST(ProcessTest, NoCoreFileAndEveryOpenFileTheSystemAllows) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // Lower the soft limit first, so that raising it shows.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit lowered = files;
    lowered.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    PrepareProcess();
    rlimit core{};
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &core);
    ::getrlimit(RLIMIT_NOFILE, &now);
    const bool prepared = core.rlim_cur == 0 && core.rlim_max == 0 &&
                          ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 &&
                          now.rlim_cur == files.rlim_max;
    ::_exit(prepared ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kestravuna::platform
