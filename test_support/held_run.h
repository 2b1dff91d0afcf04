// The failure hook's hold, as tests use it to act while a run is certainly at one point: a
// program started within a HoldAt scope stops before its `at`-th file change, creates the hold
// file and waits there until the file is removed again.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support/environment.h"

namespace kestravuna::test_support {

class HoldAt {
 public:
  HoldAt(long at, const std::filesystem::path& holdFile)
      : at_("KESTRAVUNA_HOLD_AT_FILE_OP", std::to_string(at)),
        file_("KESTRAVUNA_HOLD_FILE", holdFile.string()) {}

 private:
  ScopedEnvironment at_;
  ScopedEnvironment file_;
};

// Whether the run has reached its hold (`holdFile` is there) within `limit`.
inline bool WaitUntilHeld(const std::filesystem::path& holdFile, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(holdFile)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kestravuna::test_support
