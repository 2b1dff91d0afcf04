// scan, protect, restore and verify: the main window's folder statistics and its two runs, and
// a check of a protected folder, for scripts and tests. The window's status texts drive the
// command's own progress line; its message boxes become lines on standard error.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_record.h"
#include "cli/cli_support.h"
#include "cli/console.h"
#include "cli/json_output.h"
#include "cli/password_input.h"
#include "cli/run_report.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "protect/container_kind.h"
#include "protect/folder_protector.h"
#include "protect/folder_scan.h"
#include "protect/folder_verify.h"
#include "protect/folder_view.h"
#include "seal/sealed_container.h"

namespace kestravuna::cli {

namespace {

namespace fs = std::filesystem;

// The window without widgets: the status texts go to the progress of a run while one is
// reported, each box becomes a line.
class ConsoleView final : public FolderView {
 public:
  void ShowStatus(std::string_view text) override {
    if (progress_) progress_->Status(text);
  }
  void FileBegun(std::string_view name) override {
    if (progress_) progress_->FileBegun(name);
  }
  void ShowFolder(const fs::path&) override {}
  void ShowStatistic(Statistic, std::string_view) override {}
  void ShowProgress(int) override {}
  void EnableAction(Action action, bool enabled) override { enabled_[action] = enabled; }
  void ShowWaitWindow() override {}
  void HideWaitWindow() override {}
  void ShowMessage(const MessageBox& box) override {
    const std::string line = PrintableText(box.caption + ": " + box.text);
    if (box.icon == BoxIcon::Error) {
      errorShown_ = true;
      lastError_ = line;
      if (report_) {
        report_->Error(line);
      } else {
        WriteText(stderr, line + "\n");
      }
    } else if (report_) {
      report_->Note(line);
    } else if (CurrentVerbosity() != Verbosity::Quiet) {
      WriteText(stderr, line + "\n");
    }
  }
  void PumpMessages() override {}
  void SetBusy(bool) override {}
  void ShowDrive(const fs::path&) override {}

  // From here on the run's texts and boxes go to `report`.
  void Report(RunReport& report, FileStatusProgress& progress) {
    report_ = &report;
    progress_ = &progress;
  }
  bool Enabled(Action action) const {
    const auto found = enabled_.find(action);
    return found != enabled_.end() && found->second;
  }
  bool ErrorShown() const { return errorShown_; }
  // The line of the last error box shown.
  const std::string& LastError() const { return lastError_; }

 private:
  std::map<Action, bool> enabled_;
  bool errorShown_ = false;
  std::string lastError_;
  RunReport* report_ = nullptr;
  FileStatusProgress* progress_ = nullptr;
};

struct Arguments {
  std::string folder;
  PasswordOptions password;
  TCompressMode mode = TCompressMode::Good;  // the window's mode
  bool encrypt = false;                      // protect: --encrypt
  bool json = false;                         // scan, verify: --json
};

// The options a command takes.
enum class Options { Scan, Restore, Protect, Verify };

Arguments ParseArguments(std::span<const std::string> args, Options options) {
  Arguments parsed;
  const std::vector<std::string> operands = Operands(args, [&](std::span<const std::string> words,
                                                               std::size_t& i) {
    if (options == Options::Protect) {
      if (const auto mode = ModeOption(words, i)) {
        parsed.mode = *mode;
        return true;
      }
      if (words[i] == "--encrypt") return parsed.encrypt = true;
    }
    if ((options == Options::Scan || options == Options::Verify) && words[i] == "--json") {
      return parsed.json = true;
    }
    return options != Options::Scan && parsed.password.Take(words, i, options == Options::Verify);
  });
  if (operands.size() != 1) throw UsageError("Genau ein Ordner wird erwartet.");
  parsed.folder = operands[0];
  return parsed;
}

// "ja (verschlüsselt)": whether a folder is protected, and by which kind of container.
std::string ProtectedText(bool isProtected, ContainerKind kind) {
  if (!isProtected) return "nein";
  const std::string_view label = ContainerKindLabel(kind);
  return label.empty() ? "ja" : "ja (" + std::string(label) + ")";
}

// "; verschlüsselt" behind a result line; nothing for a file that is no container.
std::string KindSuffix(ContainerKind kind) {
  const std::string_view label = ContainerKindLabel(kind);
  return label.empty() ? "" : "; " + std::string(label);
}

// What scan --json says it looked at.
JsonObject ScanIdentity(const Arguments& arguments) {
  return JsonObject().Text("folder", arguments.folder);
}

int ScanFolder(const Arguments& arguments) {
  ConsoleView view;
  FolderProtector protector(view);
  const fs::path folder = ExistingFolder(arguments.folder);
  protector.ChooseFolder(folder);
  if (view.ErrorShown()) {
    if (arguments.json) PrintJsonFailure(ScanIdentity(arguments), view.LastError());
    return kExitFailure;
  }
  const ScanStatistics& statistics = protector.Scan().Statistics();
  const ContainerKind kind = KindOfContainer(folder / kContainerName);
  const auto totalBytes = static_cast<std::int64_t>(statistics.totalBytes);
  if (arguments.json) {
    WriteText(stdout, JsonObject()
                              .Text("folder", platform::Utf8Of(folder))
                              .Number("subfolders", statistics.subFolderCount)
                              .Number("files", statistics.fileCount)
                              .Number("bytes", totalBytes)
                              .Bool("protected", statistics.isProtected)
                              .Text("kind", JsonKindName(kind))
                              .Written() +
                          "\n");
    return kExitSuccess;
  }
  WriteText(stdout,
            "Anzahl der Unterordner: " + std::to_string(statistics.subFolderCount) +
                "\nAnzahl der Dateien (insgesamt): " + std::to_string(statistics.fileCount) +
                "\nGröße aller Dateien: " + ByteText(totalBytes) +
                "\nGeschützt (CHIFF.CRY): " + ProtectedText(statistics.isProtected, kind) + "\n");
  return kExitSuccess;
}

int RunScan(std::span<const std::string> args) {
  const Arguments arguments = ParseArguments(args, Options::Scan);
  return WithJsonOnFailure(arguments.json, "scan", ScanIdentity(arguments),
                           [&] { return ScanFolder(arguments); });
}

std::int64_t SizeOf(const fs::path& file) { return platform::File::OpenRead(file).Size(); }

// The run itself refuses what is no plain file under the container's name, with its own message.
std::int64_t SizeOfPlainFile(const fs::path& file) {
  return platform::KindOfEntry(file) == platform::EntryKind::PlainFile ? SizeOf(file) : 0;
}

std::int64_t SizeOfFiles(const fs::path& folder, const std::vector<std::string>& names) {
  std::int64_t bytes = 0;
  for (const std::string& name : names) {
    bytes += SizeOfPlainFile(folder / platform::PathFromUtf8(name));
  }
  return bytes;
}

// A password read from one of the files a protect deletes would be gone with the folder's
// contents, and the folder locked for good: refused before anything changes. Files are told by
// identity, so that no link, "..", or other spelling of the name gets past.
void RefusePasswordFromFolder(const Password& password, const fs::path& folder,
                              const FolderFiles& files) {
  if (!password.readFrom) return;
  for (const auto& [name, size] : files.sizes) {
    if (IdentityOfFile(folder / platform::PathFromUtf8(name)) == password.readFrom) {
      throw std::runtime_error(
          "Das Passwort stammt aus " + PrintableName(name) +
          ", einer Datei des Ordners, die beim Schützen gelöscht würde. Legen Sie sie "
          "außerhalb des Ordners ab; es wurde nichts verändert.");
    }
  }
}

// Protect and restore alike: the folder is chosen and scanned as in the window, the sequence
// runs only where the scan enabled its button, and an empty password is the dialogs' fixed text.
int RunSequence(std::span<const std::string> args, Action action) {
  const bool protect = action == Action::Protect;
  const Arguments arguments = ParseArguments(args, protect ? Options::Protect : Options::Restore);
  ConsoleView view;
  FolderProtector protector(view);
  const fs::path folder = ExistingFolder(arguments.folder);
  protector.ChooseFolder(folder);
  if (view.ErrorShown()) return kExitFailure;
  if (!view.Enabled(action)) {
    throw std::runtime_error(
        protect ? "Der Ordner enthält CHIFF.CRY und kann nur wiederhergestellt werden."
                : "Der Ordner enthält kein CHIFF.CRY; es gibt nichts wiederherzustellen.");
  }
  // Protecting packs the files, then compresses the archive; restoring decodes the container.
  const fs::path container = folder / kContainerName;
  const FolderFiles files = protect ? FilesToPack(folder) : FolderFiles{};
  Password password =
      ObtainPassword(arguments.password, protect ? PasswordUse::New : PasswordUse::Existing);
  const WipedOnExit wipePassword(password.text);
  if (protect) RefusePasswordFromFolder(password, folder, files);

  const std::int64_t archiveBytes =
      protect ? DataAreaStart(files.sizes.size()) + files.totalBytes : 0;
  const std::int64_t containerBefore = protect ? 0 : SizeOfPlainFile(container);
  const ContainerKind kindBefore = KindOfContainer(container);
  RunReport report(protect ? files.totalBytes + archiveBytes : containerBefore);
  FileStatusProgress progress(report, files.sizes);
  view.Report(report, progress);
  std::int64_t decoded = 0;
  protector.SetCodingProgressObserver([&](std::int64_t read, std::int64_t written) {
    report.SetDone(protect ? files.totalBytes + read : read);
    decoded = written;
  });
  // Ctrl-C and the like now stop the run at its next safe point, the folder as it was; before,
  // they end the program at once, which is right while it waits at a password prompt.
  platform::CatchStopSignals();
  // The core takes the empty entry as the dialogs do, and its note reaches the report.
  if (protect) {
    if (!protector.ProtectWithTypedPassword(
            password.text, {.method = arguments.mode, .encrypt = arguments.encrypt})) {
      return kExitFailure;
    }
  } else {
    protector.RestoreWithTypedPassword(password.text);
  }
  if (view.ErrorShown()) return kExitFailure;
  if (platform::StopSignal() != 0) {
    WriteText(stderr, protect ? "Der Abbruch kam, als schon Dateien gelöscht wurden; das Schützen "
                                "wurde daher zu Ende geführt.\n"
                              : "Der Abbruch kam, als schon Dateien an ihren Platz gelegt wurden; "
                                "die Wiederherstellung wurde daher zu Ende geführt.\n");
  }
  const std::size_t count = progress.FilesBegun();
  if (protect) {
    report.Finish(report.ResultLine("Geschützt", count, files.totalBytes, SizeOf(container)) +
                  KindSuffix(KindOfContainer(container)));
  } else {
    // The decoder tells the archive's size; a plain archive left by an interrupted run is
    // unpacked without it, and the encrypted container has a codec of its own: then the files
    // restored tell.
    const std::int64_t fileBytes =
        decoded > 0 ? decoded - DataAreaStart(count) : SizeOfFiles(folder, progress.Names());
    report.Finish(report.ResultLine("Wiederhergestellt", count, containerBefore, fileBytes) +
                  KindSuffix(kindBefore));
    // Every file is back, but not every one under its own name: a script must not take the
    // folder for the one it protected.
    if (!protector.RenamedByLastRestore().empty()) return kExitFailure;
  }
  return kExitSuccess;
}

int RunProtect(std::span<const std::string> args) { return RunSequence(args, Action::Protect); }
int RunRestore(std::span<const std::string> args) { return RunSequence(args, Action::Restore); }

std::string_view VerdictName(const VerifyResult& result, bool notChecked) {
  if (notChecked) return "not-checked";
  switch (result.verdict) {
    case VerifyVerdict::Sound:
      break;
    case VerifyVerdict::NotProtected:
      return "not-protected";
    case VerifyVerdict::Damaged:
      return "damaged";
    case VerifyVerdict::WrongPassword:
      return "wrong-password";
  }
  return "sound";
}

void PrintVerifyJson(const std::string& target, const VerifyResult& result, bool notChecked) {
  WriteText(stdout, JsonObject()
                            .Text("target", target)
                            .Text("result", VerdictName(result, notChecked))
                            .Text("kind", JsonKindName(result.kind))
                            .Bool("password_checked", result.passwordChecked)
                            .Bool("plain_archive", result.plainArchive)
                            .Number("files", static_cast<std::int64_t>(result.fileCount))
                            .Number("bytes", result.fileBytes)
                            .Number("container_bytes", result.containerBytes)
                            .Text("finding", result.finding)
                            .Written() +
                        "\n");
}

// verify ORDNER checks the folder with its record, verify CONTAINER one container file.
int Verify(const Arguments& arguments) {
  const fs::path given = platform::PathFromUtf8(arguments.folder);
  std::error_code error;
  const bool isFile = fs::is_regular_file(given, error);
  const bool passwordGiven = arguments.password.ask || PasswordGiven(arguments.password);
  if (isFile && arguments.password.Explicit()) {
    throw UsageError("Ein Passwort prüft verify nur für einen Ordner mit CHIFF.CRD.");
  }
  const fs::path checked = isFile ? given : ExistingFolder(arguments.folder);
  std::optional<Password> password;
  if (!isFile && passwordGiven) {
    password = ObtainPassword(arguments.password, PasswordUse::Existing);
  } else if (!isFile && IsEncrypted(KindOfContainer(checked / kContainerName))) {
    // Without its password only the header of an encrypted container can be checked, which
    // says nothing of the rest: at a terminal the password is asked for.
    password = AskPasswordIfTerminal();
  }
  std::optional<std::string> typed;
  if (password) {
    typed = std::string(PasswordAsTyped(password->text));
    WipeSecret(password->text);
  }
  std::string noPassword;
  const WipedOnExit wipeTyped(typed ? *typed : noPassword);

  RunReport report;
  VerifyProgress progress;
  progress.bytes = [&report](std::int64_t read, std::int64_t total) {
    report.SetTotal(total);
    report.SetDone(read);
  };
  progress.file = [&report](std::string_view name) {
    report.FileStarted(name, "Prüfe " + std::string(name));
  };
  const VerifyResult result =
      isFile ? VerifyContainer(checked, progress) : VerifyFolder(checked, typed, progress);
  const bool notChecked =
      result.verdict == VerifyVerdict::Sound && result.encrypted && !result.passwordChecked;
  if (arguments.json) PrintVerifyJson(arguments.folder, result, notChecked);
  switch (result.verdict) {
    case VerifyVerdict::Sound:
      break;
    case VerifyVerdict::NotProtected:
      report.Error(result.finding);
      return kExitFailure;
    case VerifyVerdict::Damaged:
      report.Error("Beschädigt: " + result.finding);
      return kExitFailure;
    case VerifyVerdict::WrongPassword:
      report.Error(result.finding);
      return kExitFailure;
  }
  if (notChecked) {
    report.Error(
        "Nicht geprüft: CHIFF.CRY ist verschlüsselt; ohne Passwort ließ sich nur sein Kopf "
        "prüfen (--password, --password-file, --password-fd oder " +
        std::string(kPasswordVariable) + ")");
    return kExitNotChecked;
  }
  std::string line =
      report.ResultLine("In Ordnung", result.fileCount, result.containerBytes, result.fileBytes);
  if (result.plainArchive) line += "; CHIFF.CRY ist ein unkomprimiertes Archiv";
  line += KindSuffix(result.kind);
  if (result.passwordChecked) line += "; das Passwort ist richtig";
  report.Finish(line);
  return kExitSuccess;
}

int RunVerify(std::span<const std::string> args) {
  const Arguments arguments = ParseArguments(args, Options::Verify);
  return WithJsonOnFailure(arguments.json, "verify",
                           JsonObject().Text("target", arguments.folder).Text("result", "error"),
                           [&] { return Verify(arguments); });
}

// How every command that takes a password says where it comes from.
#define KESTRAVUNA_PASSWORD_SOURCES                                                           \
  "Das Passwort ist die erste Zeile von DATEI (\"-\": der Standardeingabe; auch eine Pipe,\n" \
  "ein FIFO oder <(befehl)) oder des geöffneten Deskriptors N, sonst der Wert der\n"         \
  "Umgebungsvariable KESTRAVUNA_PASSWORD; eine Byte-Order-Mark am Anfang und das\n"           \
  "Zeilenende gehören nicht dazu; eine erste Zeile mit Nullbyte oder ohne Ende in 64 KiB\n"  \
  "wird abgelehnt, ein leeres Passwort daraus schützt nicht (nur --empty-password).\n"       \
  "Ohne diese Quellen wird es am Terminal ohne Echo abgefragt,\n"                             \
  "auch wenn Standardeingabe und -fehlerausgabe umgeleitet sind; ohne Terminal endet der\n"   \
  "Befehl mit Rückgabewert 2.\n"

constexpr Command kProtectCommands[] = {
    {"scan", "[--json] ORDNER",
     "Zählt Unterordner, Dateien und Bytes unter ORDNER und sagt, ob und wie er geschützt ist.",
     "Schreibt die Zahlen der Statistik des Fensters auf die Standardausgabe und die Art\n"
     "des Containers: verschlüsselt oder nur komprimiert.\n"
     "  --json   ein JSON-Objekt statt der Zeilen (siehe man kestravuna-cli)",
     RunScan},
    {"protect",
     "[--mode good|fast|auto] [--encrypt] [--password-file DATEI | --password-fd N | "
     "--empty-password] ORDNER",
     "Packt die Dateien von ORDNER in CHIFF.CRY, schreibt CHIFF.CRD und löscht die Dateien.",
     KESTRAVUNA_PASSWORD_SOURCES
     "Am Terminal wird das Passwort zweimal abgefragt; weichen die Eingaben voneinander ab,\n"
     "bleibt alles, wie es ist. Eine Passwortdatei, die im Ordner liegt und mit gelöscht\n"
     "würde, wird abgelehnt.\n"
     "  --empty-password  schützt ausdrücklich ohne Passwort, mit dem festen Text der\n"
     "                    Dialoge (nicht mit --encrypt)\n"
     "  --mode good   LZH wie das Fenster (Vorgabe)\n"
     "  --mode fast   LZRW1/KH: etwa achtmal so schnell, rund ein Viertel größer\n"
     "  --mode auto   nach Empfehlung für das Archiv\n"
     "  --encrypt     verschlüsselt den Inhalt mit dem Passwort (ein leeres wird abgelehnt)\n"
     "Unterordner bleiben, wie sie sind.\n"
     "Ohne --encrypt ist der Container nur komprimiert: Wer das Format kennt, liest jede\n"
     "Datei ohne Passwort; das Passwort hält nur dieses Programm auf, und CHIFF.CRD verrät\n"
     "es jedem, der das Format kennt.\n"
     "Mit --encrypt ist der ganze Container samt Namen und Größen der Dateien mit\n"
     "XChaCha20-Poly1305 verschlüsselt, der Schlüssel mit Argon2id aus dem Passwort\n"
     "abgeleitet; CHIFF.CRD enthält nichts vom Passwort. Jede Veränderung fällt beim\n"
     "Wiederherstellen auf. Sichtbar bleiben die Größe von CHIFF.CRY (also ungefähr die\n"
     "Menge der Daten), seine Zeiten und dass der Ordner geschützt ist; ein schwaches\n"
     "Passwort lässt sich durch Raten finden, und wer das Passwort kennt, liest alles.\n"
     "Programme, die nur den unverschlüsselten Container kennen, stellen einen\n"
     "verschlüsselten Ordner nicht wieder her und ändern nichts an ihm.",
     RunProtect},
    {"restore", "[--password-file DATEI | --password-fd N | --empty-password] ORDNER",
     "Stellt jede Datei aus CHIFF.CRY von ORDNER wieder her, wenn das Passwort passt.",
     KESTRAVUNA_PASSWORD_SOURCES
     "Eine Datei, die sich seit dem Schützen geändert hat, bleibt; die archivierte Fassung\n"
     "kommt als \"NAME (archiviert)\" daneben. Ein verschlüsselter Ordner wird von selbst\n"
     "erkannt; ist er beschädigt oder verändert, wird nichts wiederhergestellt.",
     RunRestore},
    {"verify",
     "[--json] [--password | --password-file DATEI | --password-fd N | --empty-password] "
     "ORDNER|CONTAINER",
     "Prüft einen geschützten Ordner oder einen Container, ohne etwas zu ändern.",
     "Geprüft werden der Passwort-Datensatz CHIFF.CRD, ob CHIFF.CRY sich bis zum Ende\n"
     "fehlerfrei dekodieren lässt und ob das Archiv darin wiederherstellbare Namen und\n"
     "stimmige Größen hat. Nichts wird geschrieben; ein schreibgeschützter Ordner genügt.\n"
     "  --password             fragt das Passwort am Terminal ab und prüft es\n"
     "  --password-file DATEI  prüft die erste Zeile von DATEI als Passwort (\"-\": der\n"
     "                         Standardeingabe); ebenso --password-fd N und\n"
     "                         KESTRAVUNA_PASSWORD\n"
     "  --json                 zusätzlich ein JSON-Objekt auf der Standardausgabe\n"
     "Ein verschlüsselter Container lässt sich nur mit seinem Passwort prüfen: Ist keins\n"
     "angegeben, fragt verify am Terminal danach.\n"
     "Rückgabewert 0: in Ordnung (und das Passwort richtig); 1: nicht geschützt, beschädigt\n"
     "oder falsches Passwort, mit einer Meldung, was betroffen ist; 3: verschlüsselt und\n"
     "ohne Passwort nicht geprüft (nur der Kopf ist in Ordnung).\n"
     "Der unverschlüsselte Container hat keine Prüfsumme: Ein verändertes Byte fällt auf,\n"
     "wo es den Code, die Größen oder das Verzeichnis stört; wo es wieder gültigen Code\n"
     "ergibt (ein anderes Zeichen, eine andere Position), bleibt es unbemerkt.",
     RunVerify},
};

#undef KESTRAVUNA_PASSWORD_SOURCES

}  // namespace

std::span<const Command> ProtectCommands() { return kProtectCommands; }

}  // namespace kestravuna::cli
