#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cli/console.h"
#include "platform/io_error.h"

namespace kestravuna::cli {

namespace {

// The German text of errno, as every file error of the program reads.
std::string ErrnoText() { return platform::IoErrorText(platform::IoErrorNumberFromErrno(errno)); }

}  // namespace

void WriteText(std::FILE* stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

void WriteBytes(std::FILE* stream, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    throw std::runtime_error("Ausgabe nicht schreibbar: " + ErrnoText());
  }
  std::fflush(stream);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);  // Linux passes the bytes as given
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool StandardErrorIsTerminal() { return DescriptorIsTerminal(STDERR_FILENO); }
bool DescriptorIsTerminal(int descriptor) { return isatty(descriptor) == 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

namespace {

// The terminal and its settings while the echo is off, for a signal that ends the program then.
int silencedTerminal = -1;
termios echoingTerminal{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void RestoreEchoAndEnd(int signal) {
  // errno is kept for the interrupted code: where the signal comes only after the handler
  // (as under a sanitizer that defers signals), that code goes on for a moment.
  const int savedErrno = errno;
  tcsetattr(silencedTerminal, TCSAFLUSH, &echoingTerminal);  // async-signal-safe
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  errno = savedErrno;
}

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // a terminal gone away: the answer will not come either
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<Terminal> Terminal::Open() {
  const int descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  Terminal terminal;
  terminal.descriptor_ = descriptor;
  return terminal;
}

Terminal::~Terminal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Terminal::Terminal(Terminal&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

void Terminal::Write(std::string_view utf8) { WriteAll(descriptor_, utf8); }

std::optional<std::string> Terminal::ReadLineWithoutEcho() {
  const bool silenced = tcgetattr(descriptor_, &echoingTerminal) == 0;
  if (silenced) {
    silencedTerminal = descriptor_;
    for (const int signal : kEndingSignals) std::signal(signal, RestoreEchoAndEnd);
    termios silent = echoingTerminal;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(descriptor_, TCSAFLUSH, &silent);
  }
  std::string line;
  bool ended = false;
  for (;;) {
    char c = 0;
    const ssize_t count = ::read(descriptor_, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ended = true;
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  if (silenced) {
    tcsetattr(descriptor_, TCSAFLUSH, &echoingTerminal);
    for (const int signal : kEndingSignals) std::signal(signal, SIG_DFL);
  }
  if (ended && line.empty()) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::optional<FileIdentity> IdentityOfFile(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOfDescriptor(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

namespace {

// Refuses a folder: reading one fails with a less telling error, and only here is it known.
void RefuseFolder(int descriptor, const std::string& name) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    throw std::runtime_error(name + " ist ein Ordner.");
  }
}

}  // namespace

InputSource InputSource::OpenFile(const std::filesystem::path& path, std::string name) {
  // A FIFO opens once its writer has; O_NONBLOCK would make an empty read look like its end.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    throw std::runtime_error(name + " nicht lesbar: " + ErrnoText());
  }
  InputSource source(descriptor, true, std::move(name));
  RefuseFolder(descriptor, source.name_);
  return source;
}

InputSource InputSource::OfDescriptor(int descriptor, std::string name) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) {
    throw std::runtime_error(
        name + " nicht lesbar: " + (errno == EBADF ? kDescriptorNotOpen : ErrnoText()));
  }
  if ((flags & O_ACCMODE) == O_WRONLY) {
    throw std::runtime_error(name + " nicht lesbar: " + kDescriptorNotForReading);
  }
  RefuseFolder(descriptor, name);
  return InputSource(descriptor, false, std::move(name));
}

InputSource::~InputSource() {
  if (owned_ && descriptor_ >= 0) ::close(descriptor_);
}

InputSource::InputSource(InputSource&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(other.owned_),
      name_(std::move(other.name_)) {}

std::size_t InputSource::Read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) throw std::runtime_error(name_ + " nicht lesbar: " + ErrnoText());
  }
}

}  // namespace kestravuna::cli
