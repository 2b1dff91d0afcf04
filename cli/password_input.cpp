#include "cli/password_input.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "cli/cli_support.h"
#include "platform/utf8_path.h"
#include "seal/sealed_container.h"

namespace kestravuna::cli {

namespace {

// Far more than any password line: a source whose first line does not end within it (a
// device such as /dev/zero, a large file without line ends) holds no password, and a huge
// file is not read whole.
constexpr std::size_t kPasswordLineLimit = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNothingChanged = "; es wurde nichts verändert.";

// An empty password protects only when asked for: an empty source is far more often a command
// that failed or a file not yet written than a choice, and would leave the folder open to all.
void RefuseEmptyNew(std::string_view password, PasswordUse use, const std::string& sourceName) {
  if (use != PasswordUse::New || !password.empty()) return;
  throw UsageError(sourceName +
                   " abgelehnt: leeres Passwort. Ohne Passwort schützt nur ausdrücklich "
                   "--empty-password" +
                   std::string(kNothingChanged));
}

// The first line of `source`: without a UTF-8 byte-order mark before it (editors on Windows
// write one) and without its line end (LF or CR LF). Stops at the line's end, so that a pipe
// need not be closed by its writer. A line that holds a NUL byte or does not end within
// kPasswordLineLimit bytes is refused.
std::string FirstLine(InputSource& source) {
  std::string text;
  const WipedOnExit wipeText(text);
  std::string buffer(4096, '\0');
  const WipedOnExit wipeBuffer(buffer);
  bool ended = false;
  while (text.size() < kPasswordLineLimit && text.find('\n') == std::string::npos &&
         text.find('\0') == std::string::npos) {
    // Never beyond the limit: a line that does not fit is refused, not cut short.
    const std::size_t wanted = std::min(buffer.size(), kPasswordLineLimit - text.size());
    const std::size_t count = source.Read(std::span(buffer).first(wanted));
    if (count == 0) {
      ended = true;
      break;
    }
    text.append(buffer.data(), count);
  }
  const std::size_t lineEnd = text.find('\n');
  std::string_view line = std::string_view(text).substr(0, lineEnd);
  if (line.find('\0') != std::string_view::npos) {
    throw std::runtime_error(source.Name() +
                             " abgelehnt: Die erste Zeile enthält ein Nullbyte, ist also kein "
                             "Text" +
                             std::string(kNothingChanged));
  }
  if (lineEnd == std::string::npos && !ended) {
    throw std::runtime_error(source.Name() +
                             " abgelehnt: Die erste Zeile endet nicht innerhalb von 64 KiB" +
                             std::string(kNothingChanged));
  }
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

Password ReadFrom(InputSource source, PasswordUse use) {
  Password password;
  password.text = FirstLine(source);
  RefuseEmptyNew(password.text, use, source.Name());
  password.readFrom = source.Identity();
  return password;
}

std::string PromptAt(Terminal& terminal, std::string_view prompt) {
  terminal.Write(prompt);
  std::optional<std::string> line = terminal.ReadLineWithoutEcho();
  terminal.Write("\n");
  // Input that ends before a line (Ctrl-D) cancels, as closing the dialog would: it never
  // stands for the empty password.
  if (!line) {
    throw std::runtime_error("Abgebrochen: kein Passwort eingegeben; es wurde nichts verändert.");
  }
  return std::move(*line);
}

int DescriptorNumber(std::string_view text) {
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0) {
    throw UsageError("--password-fd erwartet die Nummer eines geöffneten Dateideskriptors.");
  }
  return number;
}

}  // namespace

bool PasswordOptions::Take(std::span<const std::string> args, std::size_t& i, bool withAsk) {
  if (const auto value = ValueOption(args, i, "--password-file")) {
    // Resolved now, from the directory the command was started in, before anything else
    // moves the working directory.
    file = *value == "-" ? std::filesystem::path("-")
                         : std::filesystem::absolute(platform::PathFromUtf8(*value));
  } else if (const auto number = ValueOption(args, i, "--password-fd")) {
    descriptor = DescriptorNumber(*number);
  } else if (args[i] == "--empty-password") {
    empty = true;
  } else if (withAsk && args[i] == "--password") {
    ask = true;
  } else {
    return false;
  }
  if ((file ? 1 : 0) + (descriptor ? 1 : 0) + (empty ? 1 : 0) + (ask ? 1 : 0) > 1) {
    throw UsageError(
        "Nur eine Quelle für das Passwort: --password, --password-file, "
        "--password-fd oder --empty-password.");
  }
  return true;
}

bool PasswordGiven(const PasswordOptions& options) {
  return options.Explicit() ? !options.ask : EnvironmentVariable(kPasswordVariable).has_value();
}

Password ObtainPassword(const PasswordOptions& options, PasswordUse use) {
  const bool standardInput = options.file && *options.file == "-";
  const std::optional<int> descriptor = standardInput ? std::optional(0) : options.descriptor;
  // A terminal named as the source is typed at as the prompt is: without echo, a new password
  // twice.
  const bool typed = descriptor && DescriptorIsTerminal(*descriptor);
  if (descriptor && !typed) {
    return ReadFrom(
        InputSource::OfDescriptor(
            *descriptor, standardInput ? "Passwort aus der Standardeingabe"
                                       : "Passwort aus Deskriptor " + std::to_string(*descriptor)),
        use);
  }
  if (options.file && !standardInput) {
    return ReadFrom(
        InputSource::OpenFile(*options.file,
                              "Passwortdatei " + PrintableName(platform::Utf8Of(*options.file))),
        use);
  }
  if (options.empty) return {};
  if (!options.ask && !typed) {
    if (std::optional<std::string> variable = EnvironmentVariable(kPasswordVariable)) {
      RefuseEmptyNew(*variable, use, "Passwort aus " + std::string(kPasswordVariable));
      return {std::move(*variable), std::nullopt};
    }
  }
  std::optional<Terminal> terminal = Terminal::Open();
  if (!terminal) {
    throw UsageError(
        "Kein Passwort: Es gibt kein Terminal, an dem es eingegeben werden könnte. Geben Sie "
        "es mit --password-file, --password-fd oder " +
        std::string(kPasswordVariable) + " an, oder ausdrücklich --empty-password.");
  }
  Password password{PromptAt(*terminal, "Passwort: "), std::nullopt};
  if (use == PasswordUse::New) {
    std::string again = PromptAt(*terminal, "Passwort wiederholen: ");
    const WipedOnExit wipeAgain(again);
    if (again != password.text) {
      WipeSecret(password.text);
      throw std::runtime_error("Die Passwörter stimmen nicht überein; es wurde nichts verändert.");
    }
  }
  return password;
}

std::optional<Password> AskPasswordIfTerminal() {
  std::optional<Terminal> terminal = Terminal::Open();
  if (!terminal) return std::nullopt;
  return Password{PromptAt(*terminal, "Passwort: "), std::nullopt};
}

}  // namespace kestravuna::cli
