// A low limit of open files for the test process and the programs it starts, as desktops give
// programs (often 1024, some 256), put back when the test ends. POSIX only.
#pragma once

#include <sys/resource.h>

#include <stdexcept>

namespace kestravuna::test_support {

class ScopedOpenFileLimit {
 public:
  // Both the soft and the hard limit, so that a program cannot raise its own limit past it. Only
  // a process that may raise limits (root) can put the hard limit back; an ordinary user's test
  // keeps it to its end, which is why each test case runs in a process of its own.
  explicit ScopedOpenFileLimit(rlim_t limit) {
    if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) throw std::runtime_error("getrlimit");
    const rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) throw std::runtime_error("setrlimit");
  }
  ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
  ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
  ~ScopedOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

}  // namespace kestravuna::test_support
