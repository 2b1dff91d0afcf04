// kestravuna-cli: the headless companion of the window program, for scripts, tests and
// benchmarks. It runs the same library code as the window.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_support.h"
#include "cli/console.h"
#include "cli/run_report.h"
#include "platform/process.h"
#include "protect/protect_error.h"

namespace {

using kestravuna::cli::Command;

// Concatenates the compress, archive and protect groups in that order, which is the order the
// general help lists them in and the order the name lookup in main searches.
std::vector<Command> AllCommands() {
  std::vector<Command> all;
  for (auto group : {kestravuna::cli::CompressCommands(), kestravuna::cli::ArchiveCommands(),
                     kestravuna::cli::ProtectCommands()}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  return all;
}

void Print(std::FILE* stream, std::string_view text) { kestravuna::cli::WriteText(stream, text); }

constexpr std::string_view kGeneralOptions =
    "Optionen für jeden Befehl:\n"
    "  -q, --quiet     nur Fehler ausgeben\n"
    "  -v, --verbose   jede Datei nennen, während sie gepackt, entpackt oder geprüft wird\n"
    "  -h, --help      diese Hilfe, nach einem Befehl die Hilfe des Befehls\n"
    "  -V, --version   die Version ausgeben\n"
    "  --              beendet die Optionen: jedes Wort danach ist ein Name\n";

constexpr std::string_view kExitStatus =
    "Rückgabewert: 0 Erfolg, 1 Fehler, Schaden oder falsches Passwort, 2 falsche Argumente\n"
    "oder kein Passwort, 3 verschlüsselt und ohne Passwort nicht geprüft oder gelesen,\n"
    "130 mit Strg+C abgebrochen (143 SIGTERM, 129 SIGHUP), der Ordner wie zuvor.\n";

// The caller picks the stream: standard output when help was asked for, standard error when the
// program was started without a command.
void PrintHelp(std::FILE* stream, const std::vector<Command>& commands) {
  Print(stream,
        "Aufruf: kestravuna-cli [OPTION...] BEFEHL [ARGUMENTE]\n\n"
        "Kestravuna packt die Dateien eines Ordners in den Container CHIFF.CRY. Mit\n"
        "protect --encrypt ist er mit dem Passwort verschlüsselt; ohne ist er nur komprimiert,\n"
        "und das Passwort sperrt nur die Wiederherstellung durch Kestravuna selbst.\n\n"
        "Befehle:\n");
  for (const Command& command : commands) {
    Print(stream, "  " + std::string(command.name) + " " + std::string(command.usage) + "\n      " +
                      std::string(command.summary) + "\n");
  }
  Print(stream, "\n");
  Print(stream, kGeneralOptions);
  Print(stream, "\n");
  Print(stream, kExitStatus);
  Print(stream, "Mehr unter \"kestravuna-cli BEFEHL --help\" und \"man kestravuna-cli\".\n");
}

void PrintCommandHelp(const Command& command) {
  Print(stdout, "Aufruf: kestravuna-cli " + std::string(command.name) + " " +
                    std::string(command.usage) + "\n\n" + std::string(command.summary) + "\n\n" +
                    std::string(command.details) + "\n\n");
  Print(stdout, kGeneralOptions);
  Print(stdout, "\n");
  Print(stdout, kExitStatus);
}

// The options that every command takes, wherever they stand before "--"; what is left goes to
// the command, "--" and the words behind it included, so that it too stops taking options there.
struct GeneralOptions {
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> rest;
};

// Scans every word up to "--", so a general option counts even after the command name: {"protect",
// "-v", "DIR"} sets verbose and leaves {"protect", "DIR"}. A repeated option just sets its flag
// again.
GeneralOptions TakeGeneralOptions(const std::vector<std::string>& args) {
  GeneralOptions options;
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    // "--" and every word after it go into rest unchanged, so {"scan", "--", "-v"} keeps "-v" as a
    // name for the command.
    if (*arg == "--") {
      options.rest.insert(options.rest.end(), arg, args.end());
      break;
    }
    if (*arg == "-h" || *arg == "--help") {
      options.help = true;
    } else if (*arg == "-V" || *arg == "--version") {
      options.version = true;
    } else if (*arg == "-q" || *arg == "--quiet") {
      options.quiet = true;
    } else if (*arg == "-v" || *arg == "--verbose") {
      options.verbose = true;
    } else {
      options.rest.push_back(*arg);
    }
  }
  return options;
}

// Only an EProtectError whose fault is Stopped counts as a stop; every other exception is an
// ordinary failure.
bool StoppedBySignal(const std::exception& error) {
  const auto* protectError = dynamic_cast<const kestravuna::EProtectError*>(&error);
  return protectError != nullptr && protectError->Fault() == kestravuna::ProtectFault::Stopped;
}

}  // namespace

int main(int argc, char** argv) {
  kestravuna::platform::PrepareProcess();
  using namespace kestravuna::cli;
  const std::vector<Command> commands = AllCommands();
  const GeneralOptions options = TakeGeneralOptions(Utf8Arguments(argc, argv));
  // Checked before anything else, so --version wins even over an unknown command or --help.
  if (options.version) {
    Print(stdout, "kestravuna-cli " KESTRAVUNA_VERSION "\n");
    return kExitSuccess;
  }
  const std::vector<std::string>& args = options.rest;
  // The word "help" or --help without a command prints the general help to standard output and
  // succeeds. A bare call with no words at all prints it to standard error with the usage exit
  // code.
  if (args.empty() || args[0] == "help") {
    if (options.help || !args.empty()) {
      PrintHelp(stdout, commands);
      return kExitSuccess;
    }
    PrintHelp(stderr, commands);
    return kExitUsage;
  }
  // Matches the first word against each command's name; the first match in AllCommands' order
  // wins.
  const auto command = std::ranges::find(commands, args[0], &Command::name);
  if (command == commands.end()) {
    Print(stderr, "Unbekannter Befehl: " + PrintableName(args[0]) + " (kestravuna-cli --help)\n");
    return kExitUsage;
  }
  // After a known command, --help shows only that command's help and runs nothing, before the
  // quiet/verbose check.
  if (options.help) {
    PrintCommandHelp(*command);
    return kExitSuccess;
  }
  // Both flags are rejected only once a command is found, so "--help -q -v" still prints help.
  if (options.quiet && options.verbose) {
    Print(stderr, "--quiet und --verbose schließen einander aus.\n");
    return kExitUsage;
  }
  SetVerbosity(options.quiet     ? Verbosity::Quiet
               : options.verbose ? Verbosity::Verbose
                                 : Verbosity::Normal);
  // These copies feed the usage line that the UsageError handler prints.
  const std::string name(command->name);
  const std::string usage(command->usage);
  try {
    // The command receives its arguments without its own name, "--" included when it was given.
    return command->run(std::span(args).subspan(1));
  } catch (const UsageError& error) {
    Print(stderr, PrintableText(error.what()) + "\nAufruf: kestravuna-cli " + name + " " + usage +
                      " (kestravuna-cli " + name + " --help)\n");
    return kExitUsage;
  } catch (const std::exception& error) {
    Print(stderr, FailureText(error, name) + "\n");
    // A stop adds the signal number to kExitStoppedBase; the help text lists 130 for Ctrl+C, 143
    // for SIGTERM and 129 for SIGHUP. Any other failure exits with kExitFailure.
    return StoppedBySignal(error) ? kExitStoppedBase + kestravuna::platform::StopSignal()
                                  : kExitFailure;
  }
}
