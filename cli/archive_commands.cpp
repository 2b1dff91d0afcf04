// pack, unpack and list: the folder archive without the protect and restore sequences.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_record.h"
#include "archive/pack_folder.h"
#include "archive/unpack_archive.h"
#include "cli/cli_support.h"
#include "cli/console.h"
#include "cli/file_arguments.h"
#include "cli/json_output.h"
#include "cli/password_input.h"
#include "cli/run_report.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/io_error.h"
#include "platform/utf8_path.h"
#include "protect/container_kind.h"
#include "protect/container_reader.h"
#include "protect/folder_protector.h"
#include "seal/sealed_container.h"

namespace kestravuna::cli {

namespace {

namespace fs = std::filesystem;

// The lambdas capture `progress` by reference, so the returned ArchiveProgress works only while
// that FileStatusProgress lives; each caller here keeps both in one scope. The status callback is
// the first aggregate member, and fileBegun is assigned afterwards.
ArchiveProgress ProgressOf(FileStatusProgress& progress) {
  ArchiveProgress archiveProgress{[&progress](std::string_view text) { progress.Status(text); },
                                  {}};
  archiveProgress.fileBegun = [&progress](std::string_view name) { progress.FileBegun(name); };
  return archiveProgress;
}

int RunPack(std::span<const std::string> args) {
  const std::vector<std::string> paths = Operands(args);
  ExpectCount(paths, 2, "Erwartet werden ORDNER und ARCHIV.");
  const fs::path folder = ExistingFolder(paths[0]);
  const OutputFileArgument archiveFile(paths[1]);
  const fs::path& archive = archiveFile.Path();
  // The folder is listed before packing, so the report knows the total bytes and each file's size
  // from the start.
  const FolderFiles files = FilesToPack(folder);
  RunReport report(files.totalBytes);
  FileStatusProgress progress(report, files.sizes);
  // The archive is written to the output argument's path, and Deliver runs only after PackFolder
  // has returned.
  PackFolder(folder, archive, ProgressOf(progress));
  archiveFile.Deliver();
  // The result line counts files as begun, and gives the folder's file bytes before the archive's
  // size, read back by opening the archive.
  report.Finish(report.ResultLine("Gepackt", progress.FilesBegun(), files.totalBytes,
                                  platform::File::OpenRead(archive).Size()));
  return kExitSuccess;
}

int RunUnpack(std::span<const std::string> args) {
  const std::vector<std::string> paths = Operands(args);
  ExpectCount(paths, 2, "Erwartet werden ARCHIV und ORDNER.");
  // The target folder is resolved before the archive argument is opened.
  const fs::path folder = ExistingFolder(paths[1]);
  const InputFileArgument archiveFile(paths[0]);
  const fs::path& archive = archiveFile.Path();
  // The sizes come from the archive's directory, read before unpacking so that progress can count
  // bytes. A name listed twice keeps the last size in the map, but fileBytes still adds both.
  std::map<std::string, std::int64_t> sizes;
  std::int64_t fileBytes = 0;
  for (const ArchiveEntry& entry : ReadArchiveDirectory(archive)) {
    sizes[entry.name] = entry.size;
    fileBytes += entry.size;
  }
  RunReport report(fileBytes);
  FileStatusProgress progress(report, sizes);
  const UnpackedFiles unpacked = UnpackArchive(folder, archive, ProgressOf(progress));
  // Files kept in the folder, and renamed files, only add notes to the report; both loops run
  // after the whole unpack.
  for (const KeptFile& kept : unpacked.kept) {
    report.Note("Behalten: " + kept.name + "; die Fassung aus dem Archiv heißt " +
                kept.archivedCopy);
  }
  for (const RenamedFile& renamed : unpacked.renamed) {
    report.Note("Unter anderem Namen: " + renamed.name + "; die Datei heißt " + renamed.storedName);
  }
  // The byte order is the reverse of pack's: the archive's size comes first and the unpacked file
  // bytes second.
  report.Finish(report.ResultLine("Entpackt", unpacked.files.size(),
                                  platform::File::OpenRead(archive).Size(), fileBytes));
  // Any renamed file makes the exit status kExitFailure, while kept files do not.
  return unpacked.renamed.empty() ? kExitSuccess : kExitFailure;
}

// The result always has four letters in the order A, S, H, R, with '-' for each bit that is clear;
// hidden plus read-only gives "--HR".
std::string AttributeLetters(const ArchiveEntry& entry) {
  namespace attr = platform::attr;
  std::string letters;
  for (const auto& [bit, letter] :
       {std::pair{attr::kArchive, 'A'}, std::pair{attr::kSystem, 'S'},
        std::pair{attr::kHidden, 'H'}, std::pair{attr::kReadOnly, 'R'}}) {
    letters += (entry.attributes & bit) != 0 ? letter : '-';
  }
  return letters;
}

std::string FileCountText(std::size_t count) {
  // One file gives "1 Datei"; zero or many give "Dateien", as in "0 Dateien".
  return std::to_string(count) + (count == 1 ? " Datei" : " Dateien");
}

// Each line is the attribute letters, the size right-aligned in ten columns between spaces, and
// the printable name. The summary line adds "; " and `what` only when `what` is not empty, e.g. "3
// Dateien, 1200 Bytes; LABEL".
void PrintDirectory(std::span<const ArchiveEntry> entries, std::string_view what) {
  std::uint64_t totalSize = 0;
  for (const ArchiveEntry& entry : entries) {
    char size[16];
    std::snprintf(size, sizeof size, " %10u ", entry.size);
    WriteText(stdout, AttributeLetters(entry) + size + PrintableName(entry.name) + "\n");
    totalSize += entry.size;
  }
  WriteText(stdout, FileCountText(entries.size()) + ", " + std::to_string(totalSize) + " Bytes" +
                        (what.empty() ? "" : "; " + std::string(what)) + "\n");
}

void PrintDirectoryAsJson(std::span<const ArchiveEntry> entries, const std::string& file,
                          ContainerKind kind) {
  std::vector<std::string> files;
  std::int64_t totalSize = 0;
  for (const ArchiveEntry& entry : entries) {
    // Each entry becomes a finished JSON object text, and the array of them is inserted raw into
    // the outer object.
    files.push_back(JsonObject()
                        .Text("name", entry.name)
                        .Number("size", entry.size)
                        .Text("attributes", AttributeLetters(entry))
                        .Written());
    totalSize += entry.size;
  }
  WriteText(stdout,
            JsonObject()
                    .Text("file", file)
                    .Text("kind", kind == ContainerKind::Foreign ? "archive" : JsonKindName(kind))
                    .Number("count", static_cast<std::int64_t>(entries.size()))
                    .Number("bytes", totalSize)
                    .Raw("files", JsonArray(files))
                    .Written() +
                "\n");
}

// The password of an encrypted container being listed: given, or typed at the terminal.
std::optional<Password> ListingPassword(const PasswordOptions& options) {
  // An explicit request or a given password source goes through ObtainPassword. Otherwise the
  // terminal is asked, which may yield nullopt, the case handled after the call.
  if (options.ask || PasswordGiven(options)) {
    return ObtainPassword(options, PasswordUse::Existing);
  }
  return AskPasswordIfTerminal();
}

// The work of RunList on `given`, the file as the command line names it.
int List(const std::string& given, const PasswordOptions& passwordOptions, bool json) {
  // This is refused before anything is opened, because a single standard input cannot carry both
  // the container and the password.
  if (IsStandardStream(given) && passwordOptions.file &&
      IsStandardStream(platform::Utf8Of(*passwordOptions.file))) {
    throw UsageError("Die Standardeingabe kann nicht Datei und Passwort zugleich liefern.");
  }
  const InputFileArgument input(given);
  const fs::path& file = input.Path();
  // The kind picks the path: missing, a plain archive, an encrypted container needing a password,
  // or a container read without one.
  const ContainerKind kind = KindOfContainer(file);
  std::vector<ArchiveEntry> entries;
  if (kind == ContainerKind::Missing) {
    // The file layer names what is missing or no plain file.
    platform::File::OpenRead(file);
    throw std::runtime_error(PrintableName(given) + ": keine Datei");
  }
  if (kind == ContainerKind::Foreign) {
    // A malformed archive and a file too short to read are both reported as "kein Archiv"; every
    // other I/O error propagates unchanged.
    try {
      entries = ReadArchiveDirectory(file);
    } catch (const EArchiveError&) {
      throw std::runtime_error(PrintableName(given) + ": kein Archiv");
    } catch (const platform::EInOutError& error) {
      // Shorter than an archive's header.
      if (error.ErrorNumber() != platform::io_error::kReadBeyondEnd) throw;
      throw std::runtime_error(PrintableName(given) + ": kein Archiv");
    }
  } else if (IsEncrypted(kind)) {
    std::optional<Password> password = ListingPassword(passwordOptions);
    // With no password, JSON output also gets a failure object, the message always goes to stderr,
    // and the exit status is 3 (kExitNotChecked).
    if (!password) {
      const std::string notRead = "verschlüsselter Container: mit --password lesbar";
      if (json)
        PrintJsonFailure(JsonObject().Text("file", given).Text("kind", JsonKindName(kind)),
                         notRead);
      WriteText(stderr, PrintableName(given) + ": " + notRead + "\n");
      return kExitNotChecked;
    }
    // This guard is declared before the read, so the password text is wiped on every exit from
    // this block, including the throw for a wrong password.
    const WipedOnExit wipePassword(password->text);
    std::optional<std::vector<ArchiveEntry>> read =
        ReadContainerDirectory(file, PasswordAsTyped(password->text));
    // A nullopt from reading with a password is taken to mean the password is wrong.
    if (!read) throw std::runtime_error(PrintableName(given) + ": Das Passwort ist falsch.");
    entries = std::move(*read);
  } else {
    // An unencrypted container is read with an empty password, and the result is dereferenced
    // without a check.
    entries = *ReadContainerDirectory(file, {});
  }
  if (json) {
    PrintDirectoryAsJson(entries, given, kind);
  } else {
    PrintDirectory(entries, ContainerKindLabel(kind));
  }
  return kExitSuccess;
}

// Lists an archive, or the archive inside a container of any kind: only its directory is
// read, and nothing is written anywhere, however large the container says its contents are.
int RunList(std::span<const std::string> args) {
  PasswordOptions passwordOptions;
  bool json = false;
  const std::vector<std::string> paths =
      Operands(args, [&](std::span<const std::string> options, std::size_t& i) {
        if (options[i] == "--json") return json = true;
        return passwordOptions.Take(options, i, true);
      });
  ExpectCount(paths, 1, "Erwartet wird eine Datei.");
  // List runs inside WithJsonOnFailure, which is given the JSON flag, the command name and the
  // file operand.
  return WithJsonOnFailure(json, "list", JsonObject().Text("file", paths[0]),
                           [&] { return List(paths[0], passwordOptions, json); });
}

// Each entry follows Command's field order: name, usage, summary, details and the run function.
constexpr Command kArchiveCommands[] = {
    {"pack", "ORDNER ARCHIV",
     "Packt die Dateien von ORDNER (eine Ebene) in das unkomprimierte ARCHIV.",
     "Unterordner und Einträge, die keine gewöhnlichen Dateien sind (Verknüpfungen,\n"
     "Geräte), werden nicht gepackt. "
     "Eine vorhandene Datei ARCHIV wird ersetzt;\nORDNER bleibt, wie er ist. \"-\" als ARCHIV: "
     "die Standardausgabe.",
     RunPack},
    {"unpack", "ARCHIV ORDNER", "Stellt jede Datei des unkomprimierten ARCHIVs in ORDNER her.",
     "Eine Datei in ORDNER, die anders ist als ihre Fassung im Archiv, bleibt; die\n"
     "archivierte Fassung kommt als \"NAME (archiviert)\" daneben. \"-\" als ARCHIV: die\n"
     "Standardeingabe.",
     RunUnpack},
    {"list", "[--json] [--password | --password-file DATEI | --password-fd N] DATEI",
     "Listet die Dateien eines Archivs oder des Archivs in einem Container (CHIFF.CRY).",
     "Je Datei eine Zeile auf der Standardausgabe: Attribute (A Archiv, S System,\n"
     "H versteckt, R schreibgeschützt), Größe in Bytes und Name; am Ende die Summe und die\n"
     "Art des Containers. Gelesen wird nur das Verzeichnis; geschrieben wird nichts.\n"
     "Einen verschlüsselten Container liest list mit seinem Passwort: aus DATEI, dem\n"
     "Deskriptor N, der Umgebungsvariable KESTRAVUNA_PASSWORD oder am Terminal abgefragt;\n"
     "ohne Terminal und Passwort endet list mit Rückgabewert 3.\n"
     "\"-\" als DATEI: die Standardeingabe.\n"
     "  --json   ein JSON-Objekt statt der Zeilen (siehe man kestravuna-cli)",
     RunList},
};

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const Command> ArchiveCommands() { return kArchiveCommands; }

}  // namespace kestravuna::cli
