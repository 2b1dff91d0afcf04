/*
 * Tests the fault hooks that environment variables switch on: killing the process at, failing, or
 * holding before a chosen mutating file operation, and doing nothing when no positive number is
 * given. Each test sets its variables with ScopedEnvironment and then calls
 * ResetFileOperationFaults, and calls it again once they are gone. RunEveryMutatingOperation is
 * the shared workload; the kill and inert tests run it in a death-test child, so only the folder
 * and the log it leaves are checked afterwards.
 */
#include "platform/detail/fault_injection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/io_error.h"
#include "platform/tests/test_support.h"

namespace kestravuna::platform {
namespace {

using test_support::IoErrorNumberOf;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::ScopedEnvironment;
using test_support::TempFolder;

// Three bytes that ReadFile later compares as the text "abc".
const std::vector<std::uint8_t> kData = {'a', 'b', 'c'};

// One of each mutating operation, in this order, with reads in between that must not
// count. Before each mutating operation its number goes to a log written without the
// platform layer, so a killed run shows how far it got.
void RunEveryMutatingOperation(const std::filesystem::path& folder) {
  // Each number is flushed before its operation runs, so it is already in the file when SIGKILL
  // stops the process at that operation; the run never writes number 8 before any operation, so a
  // complete run ends with "8 ".
  std::ofstream log(folder / "log");
  const auto step = [&log](int number) { log << number << ' ' << std::flush; };
  step(1);
  File file = File::Create(folder / "a");
  step(2);
  file.Write(kData);
  step(3);
  file.Sync();
  // Seek and ReadExact come between steps 3 and 4 without a number: reads must not move the count,
  // or the close would not be operation 4.
  file.Seek(0);
  std::vector<std::uint8_t> buffer(3);
  file.ReadExact(buffer);
  step(4);
  file.Close();
  File reader = File::OpenRead(folder / "a");
  reader.Close();  // closing a file opened for reading changes nothing
  // Results are discarded on purpose: listing and reading attributes are reads that must leave the
  // count alone.
  static_cast<void>(ListFolder(folder));
  static_cast<void>(GetAttributes(folder / "a"));
  step(5);
  SetAttributes(folder / "a", attr::kReadOnly);
  step(6);
  RenameFile(folder / "a", folder / "b");
  step(7);
  DeleteFile(folder / "b");
  step(8);
}

// What the folder holds after the operations before `number` ran and `number` did not.
struct StateBefore {
  int number;
  bool aExists;
  std::string aContent;
  bool aReadOnly;
  bool bExists;
};

// The log always holds 1 to N, since step N is written before operation N is killed. For N=4 the
// Close never runs, yet "abc" is already in the file.
TEST(FaultInjectionTest, KillsTheProcessAtTheNthMutatingOperation) {
  const StateBefore cases[] = {
      {1, false, "", false, false},   {2, true, "", false, false},
      {3, true, "abc", false, false}, {4, true, "abc", false, false},
      {5, true, "abc", false, false}, {6, true, "abc", true, false},
      {7, false, "", false, true},
  };
  for (const StateBefore& c : cases) {
    SCOPED_TRACE("kill at operation " + std::to_string(c.number));
    const TempFolder folder;
    const ScopedEnvironment kill("KESTRAVUNA_KILL_AFTER_FILE_OPS", std::to_string(c.number));
    EXPECT_EXIT(
        {
          ResetFileOperationFaults();
          RunEveryMutatingOperation(folder.path());
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    std::string expectedLog;
    for (int number = 1; number <= c.number; ++number) {
      expectedLog += std::to_string(number) + ' ';
    }
    EXPECT_EQ(ReadFile(folder / "log"), expectedLog);
    EXPECT_EQ(std::filesystem::exists(folder / "a"), c.aExists);
    if (c.aExists) {
      EXPECT_EQ(ReadFile(folder / "a"), c.aContent);
      EXPECT_EQ((ModeOf(folder / "a") & S_IWUSR) == 0, c.aReadOnly);
    }
    EXPECT_EQ(std::filesystem::exists(folder / "b"), c.bExists);
  }
}

// With 2, Create is operation 1 and the first Write is operation 2 and fails with error 1117. The
// second Write is operation 3 and succeeds, so "abc" appears exactly once.
TEST(FaultInjectionTest, FailsOnlyTheNthMutatingOperation) {
  const TempFolder folder;
  {
    const ScopedEnvironment fail("KESTRAVUNA_FAIL_AFTER_FILE_OPS", "2");
    ResetFileOperationFaults();
    File file = File::Create(folder / "a");
    EXPECT_EQ(IoErrorNumberOf([&] { file.Write(kData); }), 1117);
    EXPECT_EQ(file.Size(), 0) << "the failed write must not have happened";
    file.Write(kData);
    file.Close();
  }
  ResetFileOperationFaults();
  EXPECT_EQ(ReadFile(folder / "a"), "abc");
}

// Operations 2 and 3 fail, so both Writes fail. The third Write is operation 4 and is the first
// that goes through.
TEST(FaultInjectionTest, FailsTheGivenNumberOfOperationsInARow) {
  const TempFolder folder;
  {
    const ScopedEnvironment fail("KESTRAVUNA_FAIL_AFTER_FILE_OPS", "2");
    const ScopedEnvironment failing("KESTRAVUNA_FAILING_FILE_OPS", "2");
    ResetFileOperationFaults();
    File file = File::Create(folder / "a");
    EXPECT_EQ(IoErrorNumberOf([&] { file.Write(kData); }), 1117);
    EXPECT_EQ(IoErrorNumberOf([&] { file.Write(kData); }), 1117);
    file.Write(kData);
    file.Close();
  }
  ResetFileOperationFaults();
  EXPECT_EQ(ReadFile(folder / "a"), "abc");
}

// The run waits before the chosen operation, with everything before it done, until the signal
// file is deleted; then it goes on to the end.
TEST(FaultInjectionTest, HoldsBeforeTheNthMutatingOperationUntilReleased) {
  const TempFolder folder;
  const std::filesystem::path signal = folder / "angehalten";
  {
    const ScopedEnvironment holdAt("KESTRAVUNA_HOLD_AT_FILE_OP", "6");
    const ScopedEnvironment holdFile("KESTRAVUNA_HOLD_FILE", signal.string());
    ResetFileOperationFaults();
    std::thread run([&] { RunEveryMutatingOperation(folder.path()); });
    // The run creates the signal file when it reaches operation 6, the rename.
    while (!std::filesystem::exists(signal))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra pause gives a run that wrongly went past the hold time to show it in the log
    // before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(folder / "log"), "1 2 3 4 5 6 ") << "held before the rename";
    EXPECT_TRUE(std::filesystem::exists(folder / "a"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b"));
    std::filesystem::remove(signal);
    // After the release the run finishes: the rename and the delete run, so "b" is gone again.
    run.join();
    EXPECT_EQ(ReadFile(folder / "log"), "1 2 3 4 5 6 7 8 ");
    EXPECT_FALSE(std::filesystem::exists(folder / "b")) << "the run went on to the end";
  }
  ResetFileOperationFaults();
}

TEST(FaultInjectionTest, InertWithoutAPositiveNumber) {
  // None of these is a positive number, so neither kill nor fail may act: the child exits with 0
  // and writes the full log.
  const char* values[] = {nullptr, "", "0", "-1", "1x", "eins"};
  for (const char* value : values) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    const TempFolder folder;
    const ScopedEnvironment kill("KESTRAVUNA_KILL_AFTER_FILE_OPS",
                                 value ? std::optional<std::string>(value) : std::nullopt);
    const ScopedEnvironment fail("KESTRAVUNA_FAIL_AFTER_FILE_OPS",
                                 value ? std::optional<std::string>(value) : std::nullopt);
    EXPECT_EXIT(
        {
          ResetFileOperationFaults();
          RunEveryMutatingOperation(folder.path());
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(folder / "log"), "1 2 3 4 5 6 7 8 ");
  }
  ResetFileOperationFaults();
}

}  // namespace
}  // namespace kestravuna::platform
