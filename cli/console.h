// What kestravuna-cli needs from the console and the file system below it, which differ between
// POSIX and Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestravuna::cli {

// Writes UTF-8 text to `stream` (stdout or stderr) at once. A Windows console gets it as
// UTF-16, the only way it shows every character whatever its code page; a pipe or a file, and
// every POSIX terminal, get the bytes as they are.
void WriteText(std::FILE* stream, std::string_view utf8);
// Writes bytes as they are to `stream` (standard output), also on Windows, where the stream
// would otherwise turn every line feed into CR LF.
void WriteBytes(std::FILE* stream, std::string_view bytes);
// The command-line arguments after the program's name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// The value of environment variable `name` in UTF-8; nullopt when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);
// Whether standard error, or an open descriptor, is a terminal (a console on Windows).
bool StandardErrorIsTerminal();
bool DescriptorIsTerminal(int descriptor);
// How many characters a line of the terminal that standard error shows holds; 80 when unknown.
int TerminalColumns();

// The terminal the program was started from, itself rather than standard input and error, so
// that a prompt is seen and answered there also when those are redirected (2>log, a pipe).
class Terminal {
 public:
  // The controlling terminal (/dev/tty; CONIN$ and CONOUT$ on Windows); nullopt without one
  // (a cron job, a service, a detached session).
  static std::optional<Terminal> Open();
  ~Terminal();
  Terminal(Terminal&& other) noexcept;
  Terminal& operator=(Terminal&&) = delete;
  Terminal(const Terminal&) = delete;

  void Write(std::string_view utf8);
  // One line typed without echo, as the enter-password dialog masks it, without its line end;
  // nullopt when the input ends before a line does (Ctrl-D, Ctrl-Z). The echo comes back however
  // the reading ends, also when Ctrl-C or a signal ends the program meanwhile.
  std::optional<std::string> ReadLineWithoutEcho();

 private:
  Terminal() = default;
#ifdef _WIN32
  void* input_ = nullptr;
  void* output_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

// Which file an open descriptor or a path is, whatever names or links lead to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOfFile(const std::filesystem::path& path);
std::optional<FileIdentity> IdentityOfDescriptor(int descriptor);

// Why an inherited descriptor cannot be read, in words a script's author can act on, rather
// than the system's number for a bad descriptor.
inline constexpr char kDescriptorNotOpen[] =
    "Der Deskriptor ist nicht geöffnet; ein Skript übergibt ihn etwa mit N<DATEI";
inline constexpr char kDescriptorNotForReading[] = "Der Deskriptor ist nicht zum Lesen geöffnet";

// A source a password is read from: a plain file, a pipe or FIFO (also "<(cmd)"), a device,
// standard input or an inherited descriptor. Its errors are std::runtime_error naming it.
class InputSource {
 public:
  static InputSource OpenFile(const std::filesystem::path& path, std::string name);
  // Reads `descriptor`, which stays open: it belongs to whoever handed it over.
  static InputSource OfDescriptor(int descriptor, std::string name);
  ~InputSource();
  InputSource(InputSource&& other) noexcept;
  InputSource& operator=(InputSource&&) = delete;
  InputSource(const InputSource&) = delete;

  // Up to buffer.size() bytes; 0 at the end.
  std::size_t Read(std::span<char> buffer);
  std::optional<FileIdentity> Identity() const { return IdentityOfDescriptor(descriptor_); }
  const std::string& Name() const { return name_; }

 private:
  InputSource(int descriptor, bool owned, std::string name)
      : descriptor_(descriptor), owned_(owned), name_(std::move(name)) {}
  int descriptor_;
  bool owned_;
  std::string name_;
};

}  // namespace kestravuna::cli
