/*
 * Implements console.h for Windows, working in UTF-16 wherever text meets the system: console
 * output, the command line, environment values and typed lines are converted between UTF-8 and
 * wide characters, while pipes and files get their bytes unchanged. A prompt reads CONIN$ and
 * writes CONOUT$, both opened by Terminal::Open. While ReadLineWithoutEcho has the echo off, the
 * input handle and its earlier mode sit in file-level variables so that a console control handler
 * can put the mode back. A file's identity is the volume serial number and file index read from an
 * open handle.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/console.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"

namespace kestravuna::cli {

void WriteText(std::FILE* stream, std::string_view utf8) {
  // Only stderr maps to the error handle; any other stream is taken as standard output.
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so redirected output and empty text take
  // the plain byte path.
  if (utf8.empty() || !GetConsoleMode(handle, &mode)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
    return;
  }
  // The C library would hand the console one byte at a time, in its own code page.
  std::fflush(stream);
  const int size = static_cast<int>(utf8.size());
  // The first call, given no buffer, returns the number of UTF-16 units needed, e.g. one for the
  // two UTF-8 bytes of "ä"; the second call fills a buffer of that size.
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  DWORD written = 0;
  WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void WriteBytes(std::FILE* stream, std::string_view bytes) {
  std::fflush(stream);
  // The earlier flush sends text buffered in the old mode first; the stream stays binary after
  // return.
  _setmode(_fileno(stream), _O_BINARY);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    throw std::runtime_error("Ausgabe nicht schreibbar: " +
                             platform::IoErrorText(static_cast<int>(GetLastError())));
  }
  std::fflush(stream);
}

// argc and argv are ignored in favour of the wide command line; element 0 is the program name, so
// copying starts at 1, and LocalFree releases the array CommandLineToArgvW allocated.
std::vector<std::string> Utf8Arguments(int, char**) {
  // The narrow arguments are in the ANSI code page; the wide ones hold every character.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(platform::Utf8Of(std::filesystem::path(wide[i])));
  }
  LocalFree(wide);
  return arguments;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  // The narrow environment is in the ANSI code page; the wide one holds every character.
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (value == nullptr) return std::nullopt;
  return platform::Utf8Of(std::filesystem::path(value));
}

bool StandardErrorIsTerminal() { return DescriptorIsTerminal(_fileno(stderr)); }
bool DescriptorIsTerminal(int descriptor) { return _isatty(descriptor) != 0; }

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    // Width of the visible window rather than of the screen buffer: Left 0 and Right 119 give 120
    // columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

namespace {

// The console's input and its mode while the echo is off, for Ctrl-C or a closing console
// meanwhile.
HANDLE silencedInput = INVALID_HANDLE_VALUE;
DWORD echoingMode = 0;

// Runs for Ctrl-C, Ctrl-Break or a closing console; returning FALSE passes the event on to the
// next handler in the chain.
BOOL WINAPI RestoreEcho(DWORD) {
  SetConsoleMode(silencedInput, echoingMode);
  return FALSE;  // the default handler ends the program as usual
}

// Read and write access with shared reading and writing; failure gives INVALID_HANDLE_VALUE, which
// Open checks.
HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string Utf8OfWide(std::wstring_view wide) {
  // Returns early because the sizing call treats a zero length as an error.
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string utf8(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<Terminal> Terminal::Open() {
  const HANDLE input = OpenConsole(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return std::nullopt;
  const HANDLE output = OpenConsole(L"CONOUT$");
  // Both handles or none: the input already opened is closed before nullopt is returned.
  if (output == INVALID_HANDLE_VALUE) {
    CloseHandle(input);
    return std::nullopt;
  }
  Terminal terminal;
  terminal.input_ = input;
  terminal.output_ = output;
  return terminal;
}

// A moved-from Terminal holds null handles, which are skipped here.
Terminal::~Terminal() {
  if (input_ != nullptr) CloseHandle(input_);
  if (output_ != nullptr) CloseHandle(output_);
}

Terminal::Terminal(Terminal&& other) noexcept
    : input_(std::exchange(other.input_, nullptr)),
      output_(std::exchange(other.output_, nullptr)) {}

void Terminal::Write(std::string_view utf8) {
  // PathFromUtf8 serves only as the UTF-8 to UTF-16 conversion; the text goes to the console
  // itself, not to standard output.
  const std::wstring wide = platform::PathFromUtf8(utf8).wstring();
  DWORD written = 0;
  WriteConsoleW(output_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

std::optional<std::string> Terminal::ReadLineWithoutEcho() {
  // Read as UTF-16, so that an umlaut typed here is the same password as in the window,
  // whatever the console's code page.
  const bool silenced = GetConsoleMode(input_, &echoingMode) != 0;
  // Where CONIN$ is no console input, GetConsoleMode fails and the line is read with its mode
  // untouched and no handler installed.
  if (silenced) {
    silencedInput = input_;
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    // Line input makes ReadConsoleW return only after Enter; processed input lets Ctrl-C reach
    // RestoreEcho.
    SetConsoleMode(input_, (echoingMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                               ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  }
  std::wstring line;
  bool ended = false;
  // Reads chunks of up to 256 UTF-16 units until one holds a line feed; a failed read or zero
  // count is the end of input.
  for (;;) {
    wchar_t buffer[256];
    DWORD count = 0;
    if (!ReadConsoleW(input_, buffer, static_cast<DWORD>(std::size(buffer)), &count, nullptr) ||
        count == 0) {
      ended = true;
      break;
    }
    line.append(buffer, count);
    if (line.find(L'\n') != std::wstring::npos) break;
  }
  if (silenced) {
    SetConsoleMode(input_, echoingMode);
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
  }
  // Keeps what precedes the first line feed and drops the rest of that chunk; with no line feed,
  // npos keeps the whole text. Enter yields CR LF, hence the CR removal.
  line = line.substr(0, line.find(L'\n'));
  if (line.ends_with(L'\r')) line.pop_back();
  // Ctrl-Z at the start of the line is the console's end of input.
  if ((ended && line.empty()) || line.starts_with(L'\x1A')) return std::nullopt;
  return Utf8OfWide(line);
}

namespace {

// The 64-bit index joins the two halves: high 1 and low 2 give 0x100000002.
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::string LastErrorText() { return platform::IoErrorText(static_cast<int>(GetLastError())); }

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder too, so a folder also gets an
// identity.
std::optional<FileIdentity> IdentityOfFile(const std::filesystem::path& path) {
  // No access asked for: the identity is readable also where the contents are not.
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> IdentityOfDescriptor(int descriptor) {
  // An unopened descriptor maps to -1, which equals INVALID_HANDLE_VALUE and so gives nullopt.
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

InputSource InputSource::OpenFile(const std::filesystem::path& path, std::string name) {
  std::error_code error;
  // A failed check leaves error set and counts as not a folder, leaving the outcome to the open.
  if (std::filesystem::is_directory(path, error))
    throw std::runtime_error(name + " ist ein Ordner.");
  // _O_BINARY keeps line ends as given; _O_NOINHERIT keeps child processes from inheriting the
  // descriptor.
  const int descriptor = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) {
    throw std::runtime_error(name + " nicht lesbar: " + LastErrorText());
  }
  return InputSource(descriptor, true, std::move(name));
}

InputSource InputSource::OfDescriptor(int descriptor, std::string name) {
  // _get_osfhandle returns -1 for a descriptor that is not open.
  if (_get_osfhandle(descriptor) == -1) {
    throw std::runtime_error(name + " nicht lesbar: " + kDescriptorNotOpen);
  }
  _setmode(descriptor, _O_BINARY);  // the bytes as given, line ends included
  return InputSource(descriptor, false, std::move(name));
}

InputSource::~InputSource() {
  // Only OpenFile's descriptor is owned; one from OfDescriptor stays open for whoever handed it
  // over.
  if (owned_ && descriptor_ >= 0) _close(descriptor_);
}

InputSource::InputSource(InputSource&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(other.owned_),
      name_(std::move(other.name_)) {}

std::size_t InputSource::Read(std::span<char> buffer) {
  // One _read per call; the size is narrowed to unsigned for _read.
  const int count = _read(descriptor_, buffer.data(), static_cast<unsigned>(buffer.size()));
  if (count < 0) {
    // A pipe whose writer has gone is its end, as on POSIX.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    throw std::runtime_error(name_ + " nicht lesbar: " + LastErrorText());
  }
  return static_cast<std::size_t>(count);
}

}  // namespace kestravuna::cli
