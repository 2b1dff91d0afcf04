// Protect with encryption and the restore of an encrypted folder, through the core the window and
// the command line share: what comes back, what the files show of the contents and the password,
// what a program that knows only legacy containers makes of them, and that a wrong password or
// any altered byte changes nothing.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/pack_folder.h"
#include "compress/container_format.h"
#include "compress/zarlz.h"
#include "platform/byte_stream.h"
#include "platform/code_page.h"
#include "protect/container_kind.h"
#include "protect/container_reader.h"
#include "protect/detail/run_support.h"
#include "protect/folder_protector.h"
#include "protect/folder_verify.h"
#include "protect/own_files.h"
#include "protect/password_record.h"
#include "protect/protect_error.h"
#include "protect/tests/encrypted_v1_folder.h"
#include "protect/tests/protector_fixture.h"
#include "protect/tests/recording_view.h"
#include "seal/sealed_container.h"
#include "test_support/bytes.h"
#ifndef _WIN32
#include "test_support/open_file_limit.h"
#endif
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

using test_support::ReadFile;
using test_support::Snapshot;
using test_support::WriteFile;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr const char* kPassword = "Geheim wie nichts";
constexpr const char* kVersion1Password = "Kennwort-v1";
constexpr ProtectOptions kEncrypted{.encrypt = true};
constexpr std::size_t kFirstChunkAt = 164;  // behind the header of version 2
constexpr std::size_t kSealedChunk = kSealChunkSize + kSealTagSize;

class EncryptedFolderTest : public test_support::ProtectorFixture {
 protected:
  // Text that names itself, random bytes that do not compress (so the container spans several
  // chunks), a name with umlauts and a read-only file.
  void FillFolder() {
    WriteFile(folder / "Kontoauszug.txt", "Kontostand: 4711 Euro, Empfänger Erika Muster\n");
    WriteFile(folder / "daten.bin", test_support::TextOf(test_support::RandomBytes(200'000, 7)));
    WriteFile(folder / "Größe ändern.txt", std::string(5'000, 'x'));
    WriteFile(folder / "schreibgeschützt.txt", "fest");
    fs::permissions(folder / "schreibgeschützt.txt", fs::perms::owner_read);
  }

  std::size_t WrongPasswordBoxes() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        view.boxes, [](const MessageBox& box) { return box.caption == "Falsches Passwort !"; }));
  }

  // The two files of the folder that an earlier build protected with the first version of the
  // encrypted container (protect/tests/data/encrypted_v1).
  void WriteVersion1Files() {
    WriteFile(folder / "brief.txt", "Erste Zeile\nzweite Zeile\n");
    WriteFile(folder / "Übersicht.txt", "Zahlen 0123456789");
  }
  static std::string Version1File(std::string_view name) {
    const auto bytes = name == "CHIFF.CRY"
                           ? std::span<const std::uint8_t>(test_data::kVersion1Container)
                           : std::span<const std::uint8_t>(test_data::kVersion1Record);
    return std::string(bytes.begin(), bytes.end());
  }

  // A protect by an earlier build, stopped before its encrypted output (version 1) took the
  // container's name: the plain archive under it, the output beside it. The archive is the one
  // the output holds: packing the folder here could list its files in another order.
  void StopVersion1ProtectBeforeTheSwap() {
    WriteFile(folder / "CHIFF.TMP", Version1File("CHIFF.CRY"));
    std::string archive;
    {
      const std::unique_ptr<ContainerReader> reader = ContainerReader::Open(folder / "CHIFF.TMP");
      ASSERT_TRUE(reader->Unlock(kVersion1Password));
      TZarLZ decoder;
      reader->Decode([](std::int64_t) {},
                     [&archive](std::span<const std::uint8_t> bytes) {
                       archive.append(bytes.begin(), bytes.end());
                     },
                     decoder);
    }
    WriteFile(folder / "CHIFF.CRY", archive);
  }
};

bool Holds(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST_F(EncryptedFolderTest, EveryFileComesBackInBothMethods) {
  for (const TCompressMode method : {TCompressMode::Good, TCompressMode::Fast}) {
    FillFolder();
    const Files before = Snapshot(folder.path());

    protector.EncodeFolder(kPassword, {.method = method, .encrypt = true});

    EXPECT_TRUE(IsSealedFile(folder / "CHIFF.CRY"));
    EXPECT_EQ(Snapshot(folder.path()).size(), 2u);  // CHIFF.CRY and CHIFF.CRD
    protector.DecodeFolder(kPassword);
    EXPECT_EQ(Snapshot(folder.path()), before);
    EXPECT_TRUE(view.boxes.empty());
  }
}

// Neither file of an encrypted folder shows a byte of a file's contents, a name or the password,
// in UTF-8 or in the code page the archive stores names in; the record holds nothing that a
// password could be tried against offline: its password field is empty, as for no password.
TEST_F(EncryptedFolderTest, NothingOfTheContentsNamesOrPasswordShows) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);

  const std::string container = ReadFile(folder / "CHIFF.CRY");
  const std::string record = ReadFile(folder / "CHIFF.CRD");
  const std::string hidden[] = {"Kontostand: 4711",
                                "Erika Muster",
                                "Kontoauszug",
                                "Größe ändern",
                                *platform::Utf8ToCodePage("Größe ändern"),
                                "schreibgeschützt",
                                "xxxxxxxxxxxxxxxx",
                                "Kestravuna",
                                kPassword,
                                "Geheim",
                                ScrambleText(kPassword)};
  for (const std::string& text : hidden) {
    EXPECT_FALSE(Holds(container, text)) << text;
    EXPECT_FALSE(Holds(record, text)) << text;
  }
  EXPECT_EQ(ReadPasswordRecord(folder / "CHIFF.CRD"), "");
  EXPECT_FALSE(PasswordAccepted(kPassword, ReadPasswordRecord(folder / "CHIFF.CRD")));
}

// A program that knows only the legacy container stops before it changes anything: the record's
// empty password accepts no entry (its restore ends at the password box), and were that passed,
// its decompressor refuses the identifier before it writes a byte; the file is neither a
// container nor an archive to it.
TEST_F(EncryptedFolderTest, AProgramThatKnowsOnlyLegacyContainersChangesNothing) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  const fs::path container = folder / "CHIFF.CRY";

  for (const char* entered : {kPassword, "", "@VOID#"}) {
    EXPECT_FALSE(PasswordAccepted(entered, ReadPasswordRecord(folder / "CHIFF.CRD"))) << entered;
  }
  EXPECT_FALSE(IsContainerFile(container));
  EXPECT_FALSE(BeginsLikeArchive(container));
  FileStream input(container, FileStream::Mode::Read);
  MemoryStream output;
  TZarLZ decoder;
  EXPECT_THROW(decoder.Decompress(input, output), ELzrw1Exception);
  EXPECT_TRUE(output.Data().empty());
}

// The password must be the one the contents were encrypted with: the legacy record's rule that
// an entry holding the stored password opens the folder has no place here.
TEST_F(EncryptedFolderTest, OnlyTheExactPasswordOpensAndAWrongOneChangesNothing) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  const Files protectedFolder = Snapshot(folder.path());

  for (const std::string& wrong :
       {std::string(kPassword) + "!", std::string("x") + kPassword, std::string("Geheim"),
        std::string("geheim wie nichts"), std::string("@VOID#")}) {
    view.Clear();
    protector.DecodeFolder(wrong);
    EXPECT_EQ(WrongPasswordBoxes(), 1u) << wrong;
    EXPECT_EQ(Snapshot(folder.path()), protectedFolder) << wrong;
    EXPECT_TRUE(std::ranges::find(view.events, "wait=shown") == view.events.end()) << wrong;
  }
}

// With encryption an empty field would protect with a text everybody knows: it is refused with a
// note, and nothing is written.
TEST_F(EncryptedFolderTest, AnEmptyFieldIsRefusedWithANote) {
  FillFolder();
  const Files before = Snapshot(folder.path());

  EXPECT_FALSE(protector.ProtectWithTypedPassword("", kEncrypted));

  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "Kein Passwort");
  EXPECT_EQ(view.boxes[0].text,
            "Um den Inhalt zu verschlüsseln, legen Sie bitte ein Passwort fest. Es wurde nichts "
            "verändert.");
  EXPECT_EQ(Snapshot(folder.path()), before);
  EXPECT_TRUE(protector.ProtectWithTypedPassword(kPassword, kEncrypted));
  EXPECT_TRUE(IsSealedFile(folder / "CHIFF.CRY"));
}

// Long work runs beside the window's messages: the work sees the window pump while it runs, and
// its result or its exception comes back to the caller.
TEST(WhilePumpingTest, TheWindowPumpsWhileTheWorkRuns) {
  test_support::RecordingView view;
  std::atomic<int> pumps = 0;
  view.onPump = [&pumps] { ++pumps; };
  const auto sawPumps = [&pumps] {
    // Waits for the window's pumps for as long as a slow derivation might take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pumps < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return pumps >= 3;
  };
  EXPECT_TRUE(WhilePumping(view, sawPumps));
  EXPECT_THROW(WhilePumping(view, []() -> int { throw std::bad_alloc(); }), std::bad_alloc);
}

// The set-password dialog's pair: with encryption both fields must hold the same non-empty
// password; the legacy container takes the field alone.
TEST(RefusalOfTypedPasswordTest, EncryptionNeedsTheSamePasswordTwice) {
  struct Case {
    std::string_view typed, repeated;
    bool encrypt;
    std::optional<std::string> refusal;
  };
  const std::string empty = EncryptionNeedsPasswordBox().caption;
  const std::string differ = PasswordsDifferBox().caption;
  for (const Case& c : {
           Case{"Geheim", "Geheim", true, std::nullopt},
           Case{"Geheim", "geheim", true, differ},
           Case{"Geheim", "", true, differ},
           Case{"Geheim ", "Geheim", true, differ},
           Case{"", "", true, empty},
           Case{"", "Geheim", true, empty},
           Case{"", "", false, std::nullopt},
           Case{"Geheim", "anders", false, std::nullopt},
       }) {
    const std::optional<MessageBox> refusal =
        RefusalOfTypedPassword(c.typed, c.repeated, c.encrypt);
    EXPECT_EQ(refusal ? std::optional(refusal->caption) : std::nullopt, c.refusal)
        << c.typed << "/" << c.repeated << "/" << c.encrypt;
  }
  EXPECT_EQ(PasswordsDifferBox().text,
            "Die beiden Eingaben des Passworts stimmen nicht überein. Bitte geben Sie es noch "
            "einmal ein. Es wurde nichts verändert.");
}

// Any change to the container, by accident or on purpose, is found before a file is written or
// the container goes, and the folder stays exactly as it was. Only a changed key check, which no
// key can tell from a wrong password, is answered as one.
TEST_F(EncryptedFolderTest, EveryAlteredContainerLeavesTheFolderAsItWas) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  const std::string sound = ReadFile(folder / "CHIFF.CRY");
  ASSERT_GT(sound.size(), kFirstChunkAt + 3 * kSealedChunk);
  // A file written since the protect, which a faulty restore would overwrite.
  WriteFile(folder / "Kontoauszug.txt", "seit dem Schützen neu");
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    bool asWrongPassword;
  };
  const Case cases[] = {
      {"a flipped bit in the header", [](std::string& c) { c[30] ^= 1; }, false},
      {"a flipped bit in the key slot", [](std::string& c) { c[110] ^= 1; }, false},
      {"a flipped bit in the second chunk",
       [](std::string& c) { c[kFirstChunkAt + kSealedChunk + 9] ^= 0x10; }, false},
      {"a flipped bit in the last byte", [](std::string& c) { c.back() ^= 1; }, false},
      {"cut at a chunk boundary", [](std::string& c) { c.resize(kFirstChunkAt + kSealedChunk); },
       false},
      {"cut by one byte", [](std::string& c) { c.pop_back(); }, false},
      {"chunks swapped",
       [](std::string& c) {
         const std::string first = c.substr(kFirstChunkAt, kSealedChunk);
         c.replace(kFirstChunkAt, kSealedChunk,
                   c.substr(kFirstChunkAt + kSealedChunk, kSealedChunk));
         c.replace(kFirstChunkAt + kSealedChunk, kSealedChunk, first);
       },
       false},
      {"a byte appended", [](std::string& c) { c += 'x'; }, false},
  };
  for (const Case& c : cases) {
    std::string changed = sound;
    c.change(changed);
    WriteFile(folder / "CHIFF.CRY", changed);
    const Files before = Snapshot(folder.path());
    view.Clear();

    if (c.asWrongPassword) {
      protector.DecodeFolder(kPassword);
      EXPECT_EQ(WrongPasswordBoxes(), 1u) << c.what;
    } else {
      try {
        protector.DecodeFolder(kPassword);
        ADD_FAILURE() << c.what << ": restored";
      } catch (const ESealError& error) {
        EXPECT_TRUE(
            std::string(error.what())
                .starts_with("Der verschlüsselte Container ist beschädigt oder wurde verändert: "))
            << c.what << ": " << error.what();
      }
    }
    EXPECT_EQ(Snapshot(folder.path()), before) << c.what;
    EXPECT_EQ(VerifyFolder(folder.path(), kPassword).verdict,
              c.asWrongPassword ? VerifyVerdict::WrongPassword : VerifyVerdict::Damaged)
        << c.what;
  }
}

TEST_F(EncryptedFolderTest, VerifyChecksTheHeaderWithoutAndEveryByteWithThePassword) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);

  const VerifyResult headerOnly = VerifyFolder(folder.path(), std::nullopt);
  EXPECT_EQ(headerOnly.verdict, VerifyVerdict::Sound);
  EXPECT_TRUE(headerOnly.encrypted);
  EXPECT_FALSE(headerOnly.passwordChecked);
  const VerifyResult full = VerifyFolder(folder.path(), kPassword);
  EXPECT_EQ(full.verdict, VerifyVerdict::Sound) << full.finding;
  EXPECT_EQ(full.fileCount, 4u);
  EXPECT_EQ(VerifyFolder(folder.path(), std::string("falsch")).verdict,
            VerifyVerdict::WrongPassword);
}

// A protect by an earlier build, stopped before the encrypted output took the container's name,
// leaves the plain archive beside it. The output goes only with the password that made it, so
// that nobody's file named like it is ever taken for it; with a record and a file edited since,
// the plain archive is unpacked after the output's key check accepted the password, keeping the
// edit.
TEST_F(EncryptedFolderTest, AVersion1ProtectStoppedBeforeTheSwapIsClearedWithItsPassword) {
  WriteVersion1Files();
  const Files plain = Snapshot(folder.path());
  StopVersion1ProtectBeforeTheSwap();
  const Files interrupted = Snapshot(folder.path());

  protector.DecodeFolder("falsch");
  EXPECT_EQ(WrongPasswordBoxes(), 1u);
  EXPECT_EQ(Snapshot(folder.path()), interrupted);

  WritePasswordRecord(folder / "CHIFF.CRD", "");
  WriteFile(folder / "brief.txt", "edited after the interruption");
  const Files edited = Snapshot(folder.path());
  view.Clear();
  protector.DecodeFolder("falsch");
  EXPECT_EQ(WrongPasswordBoxes(), 1u);
  EXPECT_EQ(Snapshot(folder.path()), edited);

  protector.DecodeFolder(kVersion1Password);
  Files expected = plain;
  expected["brief.txt"] = "edited after the interruption";
  expected["brief.txt (archiviert)"] = "Erste Zeile\nzweite Zeile\n";
  EXPECT_EQ(Snapshot(folder.path()), expected);
}

TEST_F(EncryptedFolderTest, AVersion1ProtectStoppedBeforeTheSwapWithEveryFileInPlaceGoes) {
  WriteVersion1Files();
  const Files plain = Snapshot(folder.path());
  StopVersion1ProtectBeforeTheSwap();

  protector.DecodeFolder(kVersion1Password);

  EXPECT_EQ(Snapshot(folder.path()), plain);
}

// Folders an earlier build encrypted with the first version keep restoring.
TEST_F(EncryptedFolderTest, AVersion1FolderRestores) {
  for (const char* name : {"CHIFF.CRY", "CHIFF.CRD"}) WriteFile(folder / name, Version1File(name));
  EXPECT_EQ(KindOfContainer(folder / "CHIFF.CRY"), ContainerKind::EncryptedV1);
  EXPECT_EQ(VerifyFolder(folder.path(), std::string(kVersion1Password)).verdict,
            VerifyVerdict::Sound);

  protector.DecodeFolder("Kennwort-v");
  EXPECT_EQ(WrongPasswordBoxes(), 1u);
  protector.DecodeFolder(kVersion1Password);

  EXPECT_EQ(Snapshot(folder.path()), (Files{{"brief.txt", "Erste Zeile\nzweite Zeile\n"},
                                            {"Übersicht.txt", "Zahlen 0123456789"}}));
}

// Record and container are bound by the folder identifier each protect draws anew: another
// folder's container, or an older one of the same folder, beside the record is refused with
// nothing changed, even with the right password.
TEST_F(EncryptedFolderTest, AContainerSwappedForAnotherIsRefused) {
  test_support::TempFolder other;
  WriteFile(other / "fremd.txt", "aus dem anderen Ordner");
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  const std::string older = ReadFile(folder / "CHIFF.CRY");
  protector.DecodeFolder(kPassword);
  protector.EncodeFolder(kPassword, kEncrypted);
  ASSERT_TRUE(protector.ChooseFolder(other.path()));
  protector.EncodeFolder(kPassword, kEncrypted);
  ASSERT_TRUE(protector.ChooseFolder(folder.path()));

  for (const std::string& swapped : {older, ReadFile(other / "CHIFF.CRY")}) {
    WriteFile(folder / "CHIFF.CRY", swapped);
    const Files before = Snapshot(folder.path());
    try {
      protector.DecodeFolder(kPassword);
      ADD_FAILURE() << "restored a container of another protect";
    } catch (const EProtectError& error) {
      EXPECT_EQ(error.Fault(), ProtectFault::ContainerNotOfRecord);
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
}

// A key check that cannot run proves nothing: beside a plain archive whose files are not all in
// the folder, a CHIFF.TMP holding no more than the encrypted identifier opens for no password.
TEST_F(EncryptedFolderTest, AnEncryptedFileTooShortForItsKeyCheckOpensNothing) {
  WriteFile(folder / "eins", "1111");
  PackFolder(folder.path(), folder / "CHIFF.CRY", {});
  WriteFile(folder / "eins", "changed since");
  WritePasswordRecord(folder / "CHIFF.CRD", "");
  for (const std::string& tmp : {std::string("KVSEAL"), std::string("KVSEAL\x02\x00", 8),
                                 std::string("KVSEAL\x01\x00", 8) + std::string(80, 'x')}) {
    WriteFile(folder / "CHIFF.TMP", tmp);
    const Files before = Snapshot(folder.path());
    view.Clear();
    protector.DecodeFolder("beliebig");
    EXPECT_EQ(WrongPasswordBoxes(), 1u) << tmp.size();
    EXPECT_EQ(Snapshot(folder.path()), before) << tmp.size();
  }
}

// The encrypted container holds any number of files, where the legacy archive stops at 255, and
// a run holds only a few of them open at once: all come back under a low limit of open files.
TEST_F(EncryptedFolderTest, TenThousandFilesComeBack) {
  for (int i = 0; i < 10'000; ++i) {
    WriteFile(folder / ("datei " + std::to_string(i) + ".txt"), "Inhalt " + std::to_string(i));
  }
  const Files before = Snapshot(folder.path());
#ifndef _WIN32
  const test_support::ScopedOpenFileLimit limit(256);
#endif

  protector.EncodeFolder(kPassword, kEncrypted);
  EXPECT_EQ(Snapshot(folder.path()).size(), 2u);
  const VerifyResult verified = VerifyFolder(folder.path(), kPassword);
  EXPECT_EQ(verified.verdict, VerifyVerdict::Sound) << verified.finding;
  EXPECT_EQ(verified.fileCount, 10'000u);
  protector.DecodeFolder(kPassword);

  EXPECT_EQ(Snapshot(folder.path()), before);
}

// On a file system without unnamed files, a protect stopped while it wrote its encrypted container
// leaves it under a staging name. The next protect removes it where the password opens it and
// the folder holds every byte of every file it holds; otherwise it stays.
TEST_F(EncryptedFolderTest, TheNextProtectRemovesTheContainerOfAStoppedOne) {
  FillFolder();
  const Files original = Snapshot(folder.path());
  protector.EncodeFolder(kPassword, kEncrypted);
  const std::string container = ReadFile(folder / "CHIFF.CRY");
  protector.DecodeFolder(kPassword);
  ASSERT_EQ(Snapshot(folder.path()), original);
  const std::size_t contentsStart = SealContentsStart(kSealVersion);
  struct Case {
    const char* what;
    std::size_t length;       // of the container's bytes left under the staging name
    const char* password;     // of the next protect
    const char* changedFile;  // a file changed since the stopped protect, or none
    std::size_t damagedAt;    // a byte altered, or 0
    bool removed;
  } cases[] = {
      {"whole", container.size(), kPassword, nullptr, 0, true},
      {"cut within a chunk", kFirstChunkAt + kSealedChunk + 1000, kPassword, nullptr, 0, true},
      {"cut within its key check", contentsStart - 3, kPassword, nullptr, 0, true},
      {"cut within its identifier", 3, kPassword, nullptr, 0, true},
      {"empty", 0, kPassword, nullptr, 0, true},
      {"another password", container.size(), "ein anderes", nullptr, 0, false},
      {"a file changed since", container.size(), kPassword, "Kontoauszug.txt", 0, false},
      {"damaged before its end", container.size(), kPassword, nullptr, kFirstChunkAt + 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.length, container.size());
    std::string leftover = container.substr(0, c.length);
    if (c.damagedAt != 0) leftover[c.damagedAt] ^= 0x10;
    WriteFile(folder / ".CHIFF.NEU-a1b2c3", leftover);
    if (c.changedFile != nullptr) WriteFile(folder / c.changedFile, "geändert");

    protector.EncodeFolder(c.password, kEncrypted);
    protector.DecodeFolder(c.password);

    Files expected = original;
    if (c.changedFile != nullptr) expected[c.changedFile] = "geändert";
    if (!c.removed) expected[".CHIFF.NEU-a1b2c3"] = leftover;
    EXPECT_EQ(Snapshot(folder.path()), expected);
    fs::remove(folder / ".CHIFF.NEU-a1b2c3");
    WriteFile(folder / "Kontoauszug.txt", original.at("Kontoauszug.txt"));
  }
}

// A header that asks for far more key derivation than the program writes is refused at once as
// not supported, never tried for minutes and never called a wrong password.
TEST_F(EncryptedFolderTest, ForgedCostsAreRefusedAsUnsupported) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  std::string forged = ReadFile(folder / "CHIFF.CRY");
  forged[52] = 64;  // passes, with the header's checksum made anew as a forger would
  crypto_generichash(reinterpret_cast<unsigned char*>(&forged[148]), 16,
                     reinterpret_cast<const unsigned char*>(forged.data()), 148, nullptr, 0);
  WriteFile(folder / "CHIFF.CRY", forged);
  const Files before = Snapshot(folder.path());
  EXPECT_THROW(protector.DecodeFolder(kPassword), ESealError);
  EXPECT_EQ(Snapshot(folder.path()), before);
  EXPECT_EQ(WrongPasswordBoxes(), 0u);
}

// The files of a container are listed from its directory alone, with the password for an
// encrypted one; a wrong password lists nothing.
TEST_F(EncryptedFolderTest, TheDirectoryOfEveryKindIsReadWithoutDecodingTheFiles) {
  FillFolder();
  protector.EncodeFolder(kPassword, kEncrypted);
  const auto entries = ReadContainerDirectory(folder / "CHIFF.CRY", kPassword);
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const ArchiveEntry& entry : *entries) names.push_back(entry.name);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Größe ändern.txt", "Kontoauszug.txt", "daten.bin",
                                             "schreibgeschützt.txt"}));
  EXPECT_FALSE(ReadContainerDirectory(folder / "CHIFF.CRY", "falsch").has_value());

  protector.DecodeFolder(kPassword);
  protector.EncodeFolder(kPassword);
  EXPECT_EQ(ReadContainerDirectory(folder / "CHIFF.CRY", "").value().size(), 4u);
}

}  // namespace
}  // namespace kestravuna
