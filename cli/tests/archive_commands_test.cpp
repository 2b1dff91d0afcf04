// pack, unpack and list as a script runs them: the built kestravuna-cli on a real folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compress/zarlz.h"
#include "test_support/cli_runner.h"
#include "test_support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kestravuna::test_support::CliOutcome;
using kestravuna::test_support::ReadFile;
using kestravuna::test_support::TempFolder;
using kestravuna::test_support::WriteBytes;
using kestravuna::test_support::WriteFile;

// Only the owner's write bit is checked, so a file that is still writable by group or others
// counts as read-only here, and source and target are compared on this bit alone.
bool IsReadOnly(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The names of the folder's direct entries, hidden ones and subfolders included;
// directory_iterator yields them in no fixed order, so they are sorted to make two folders
// comparable with EXPECT_EQ.
std::vector<std::string> SortedNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh TempFolder in root_, and every run of the program uses root_/"cache" as
// its cache, so tests can check afterwards that nothing was left there.
class ArchiveCommandsTest : public testing::Test {
 protected:
  CliOutcome Cli(const std::vector<std::string>& args) {
    return kestravuna::test_support::RunCli(args, root_ / "cache");
  }

  // Files as a folder holds them: text, binary data across several copy buffers, a read-only
  // file, a hidden one, an empty one, an umlaut in a name, and a subfolder that stays out.
  fs::path MakeSourceFolder() {
    const fs::path source = root_ / "quelle";
    std::string letter;
    // 500 lines of "Zeile N: Grüße\n" with multibyte UTF-8 letters: 500 × 16 bytes plus 1 390
    // digit bytes makes 9 390 bytes.
    for (int line = 0; line < 500; ++line) letter += "Zeile " + std::to_string(line) + ": Grüße\n";
    WriteFile(source / "brief.txt", letter);
    // 3 × 2^20 + 5 = 3 145 733 bytes, which do not end on a whole buffer, so the last copy is a
    // partial one.
    WriteBytes(source / "daten.bin", kestravuna::test_support::RandomBytes(3 * (1 << 20) + 5, 4));
    WriteFile(source / "Übersicht.md", "# Übersicht\n");
    WriteFile(source / "schreibgeschützt.txt", "nur lesen");
    // The write bits are removed only after the content is written, since WriteFile could not
    // write the file otherwise.
    fs::permissions(source / "schreibgeschützt.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WriteFile(source / ".versteckt", "unsichtbar");
    WriteFile(source / "leer", "");
    // The subfolder is not packed: the counts below expect 6 files, and it is removed from the
    // names expected in the target.
    fs::create_directory(source / "Unterordner");
    return source;
  }

  TempFolder root_;
};

TEST_F(ArchiveCommandsTest, PackAndUnpackGiveBackTheFolder) {
  const fs::path source = MakeSourceFolder();
  const fs::path archive = root_ / "archiv.cry", target = root_ / "ziel";
  // The target must exist beforehand: unpacking into a missing folder fails with "Ordner nicht
  // gefunden".
  fs::create_directory(target);

  // With --verbose every file as it is packed; otherwise only the result line.
  const CliOutcome pack = Cli({"pack", "--verbose", source.string(), archive.string()});
  // ASSERT stops the test here, so unpack never runs on an archive that was not written.
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_NE(pack.err.find("Kodiere schreibgeschützt.txt...\n"), std::string::npos) << pack.err;
  // Six files and about 3 155 155 bytes (3 145 733 + 9 390 + 32 in the small files), printed by
  // ByteText with one decimal and a comma as "3,2 MB".
  EXPECT_NE(pack.err.find("Gepackt: 6 Dateien, 3,2 MB → 3,2 MB in "), std::string::npos)
      << pack.err;
  const CliOutcome unpack = Cli({"unpack", archive.string(), target.string()});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_TRUE(unpack.err.starts_with("Entpackt: 6 Dateien, 3,2 MB → 3,2 MB in ")) << unpack.err;
  // Exactly one newline: without --verbose the error stream holds nothing but the result line, no
  // per-file lines.
  EXPECT_EQ(std::count(unpack.err.begin(), unpack.err.end(), '\n'), 1) << unpack.err;

  std::vector<std::string> files = SortedNames(source);
  files.erase(std::find(files.begin(), files.end(), "Unterordner"));
  // More than four names, so that an empty or failed listing cannot pass the comparison below.
  ASSERT_GT(files.size(), 4u);
  EXPECT_EQ(SortedNames(target), files);
  for (const std::string& name : files) {
    EXPECT_EQ(ReadFile(target / name), ReadFile(source / name)) << name;
    EXPECT_EQ(IsReadOnly(target / name), IsReadOnly(source / name)) << name;
  }
  // Checked on its own, since the loop's comparison would also pass if the bit were lost in both
  // folders.
  EXPECT_TRUE(IsReadOnly(target / "schreibgeschützt.txt"));
}

TEST_F(ArchiveCommandsTest, ListShowsTheDirectoryOfAnArchiveOrContainer) {
  const fs::path source = root_ / "quelle", archive = root_ / "archiv.cry";
  fs::create_directory(source);
  WriteFile(source / ".versteckt", "12345");
  ASSERT_EQ(Cli({"pack", source.string(), archive.string()}).exitCode, 0);
  // One listing line, then the summary in the singular ("1 Datei") with "5 Bytes", as ByteText
  // writes any count under 1000.
  const std::string expected = "A-H-          5 .versteckt\n1 Datei, 5 Bytes";

  const CliOutcome listArchive = Cli({"list", archive.string()});
  EXPECT_EQ(listArchive.exitCode, 0) << listArchive.err;
  EXPECT_EQ(listArchive.out, expected + "\n");

  // For both modes the archive is wrapped into a container in-process by TZarLZ, not by the
  // program under test.
  for (const auto mode : {kestravuna::TCompressMode::Good, kestravuna::TCompressMode::Fast}) {
    const fs::path container = root_ / "CHIFF.CRY";
    kestravuna::TZarLZ pack;
    pack.InputFile = archive.string();
    pack.OutputFile = container.string();
    pack.CompressMode = mode;
    pack.Compress();
    const CliOutcome listContainer = Cli({"list", container.string()});
    EXPECT_EQ(listContainer.exitCode, 0) << listContainer.err;
    // The listing is the same as for the bare archive, followed by "; nur komprimiert".
    EXPECT_EQ(listContainer.out, expected + "; nur komprimiert\n");
    // Only the directory is read: nothing is decompressed into the cache.
    const fs::path cache = root_ / "cache" / "kestravuna";
    EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
  }
}

// "-" is standard output where a file is written and standard input where one is read: a
// folder goes through pack, compress, decompress and unpack as a pipeline, bytes unchanged.
TEST_F(ArchiveCommandsTest, DashStandsForStandardInputAndOutput) {
  const fs::path source = MakeSourceFolder();
  const auto run = [this](const std::vector<std::string>& args, const std::string& input) {
    const CliOutcome outcome =
        kestravuna::test_support::RunCli(args, root_ / "cache", {}, 0, input);
    EXPECT_EQ(outcome.exitCode, 0) << args[0] << "\n" << outcome.err;
    return outcome.out;
  };
  // Packing to "-" writes the archive to standard output; packing to a file writes nothing there,
  // and both give the same bytes.
  const std::string archive = run({"pack", source.string(), "-"}, "");
  ASSERT_EQ(run({"pack", source.string(), (root_ / "archiv").string()}, ""), "");
  EXPECT_EQ(archive, ReadFile(root_ / "archiv"));
  const std::string container = run({"compress", "--mode", "fast", "-", "-"}, archive);
  // The container starts with these four bytes, so compress really wrote a container and not the
  // input unchanged.
  EXPECT_EQ(container.substr(0, 4), "WRZL");
  // Decompressing from standard input gives back the archive byte for byte.
  EXPECT_EQ(run({"decompress", "-", "-"}, container), archive);
  EXPECT_NE(run({"list", "-"}, container).find("6 Dateien, "), std::string::npos);
  const fs::path target = root_ / "ziel";
  fs::create_directory(target);
  // Unpacking reads the archive from standard input; run still checks its exit status.
  run({"unpack", "-", target.string()}, archive);
  EXPECT_EQ(ReadFile(target / "brief.txt"), ReadFile(source / "brief.txt"));
  EXPECT_EQ(ReadFile(target / "daten.bin"), ReadFile(source / "daten.bin"));
  // The copies of the streams are gone.
  const fs::path cache = root_ / "cache" / "kestravuna";
  EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
}

// Wrong argument counts end with status 2; a missing path, a file that is not an archive or not a
// folder, and a read past the end end with 1.
TEST_F(ArchiveCommandsTest, ExitStatusOfFailures) {
  // 100 bytes of 'x': list rejects it as "kein Archiv", while unpack fails later with a read past
  // the end of the file.
  WriteFile(root_ / "kaputt.cry", std::string(100, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"pack", "nur-eins"}, 2, "Erwartet werden ORDNER und ARCHIV."},
      {{"unpack"}, 2, "Erwartet werden ARCHIV und ORDNER."},
      {{"list", "a", "b"}, 2, "Erwartet wird eine Datei."},
      {{"list", (root_ / "fehlt").string()},
       1,
       "Datei nicht gefunden: " + (root_ / "fehlt").string() + "\n"},
      {{"list", (root_ / "kaputt.cry").string()}, 1, "kaputt.cry: kein Archiv\n"},
      {{"unpack", (root_ / "kaputt.cry").string(), root_.path().string()},
       1,
       "Lesen nach Dateiende (EOF)\n"},
      {{"pack", (root_ / "fehlt").string(), (root_ / "a.cry").string()},
       1,
       "Ordner nicht gefunden: " + (root_ / "fehlt").string() + "\n"},
      {{"pack", (root_ / "kaputt.cry").string(), (root_ / "a.cry").string()},
       1,
       "Kein Ordner: " + (root_ / "kaputt.cry").string() + " ist eine Datei"},
      {{"unpack", (root_ / "kaputt.cry").string(), (root_ / "fehlt").string()},
       1,
       "Ordner nicht gefunden: " + (root_ / "fehlt").string() + "\n"},
  };
  for (const Case& c : cases) {
    const CliOutcome run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
    // A substring is enough, so messages may carry more text; the ones ending in "\n" also pin the
    // end of their line.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
