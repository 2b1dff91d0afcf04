// The compressor component: container bytes, round trips in file and stream mode, every error
// text with what it leaves on disk, captions, event pumping.
#include "compress/zarlz.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compress/tests/zarlz_test_support.h"

namespace kestravuna {
namespace {

using test_support::Bytes;
using test_support::BytesOf;
using test_support::Concat;
using test_support::Fnv1a;
using test_support::MessageOf;
using test_support::ProbeStream;
using test_support::RandomBytes;
using test_support::ReadBytes;
using test_support::TempFolder;
using test_support::TextBytes;
using test_support::WriteBytes;
using testing::ElementsAre;

constexpr std::size_t kChunk = 32768;
const std::string kSizeMessage =
    "Größen von Quell- und Zieldatei liegen außerhalb des gültigen Verhältnisindexes.";
const std::string kCorruptMessage = "Die komprimierten Daten sind beschädigt.";

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

// 32,768 bytes of 0x41 as one LZRW1/KH block: eight runs of 4,095, a literal, a copy of 7.
Bytes RunsBlock() {
  Bytes block{0x40, 0xFF, 0x40};
  for (int i = 0; i < 8; ++i) block.insert(block.end(), {0x00, 0x0F, 0xEF, 0x41});
  block.insert(block.end(), {0x41, 0x00, 0x14});
  return block;
}

// Runs one operation in stream mode; the result and the destination bytes.
struct StreamRun {
  std::int64_t result;
  Bytes output;
};

// `operation` is &TZarLZ::Compress or &TZarLZ::Decompress, run from memory to memory.
StreamRun RunInMemory(std::int64_t (TZarLZ::*operation)(), const Bytes& input, TCompressMode mode) {
  MemoryStream source(input);
  MemoryStream destination;
  TZarLZ zarlz;
  zarlz.UseStream = true;
  zarlz.InputStream = &source;
  zarlz.OutputStream = &destination;
  zarlz.CompressMode = mode;
  const std::int64_t result = (zarlz.*operation)();
  return {result, destination.Data()};
}

StreamRun CompressStream(const Bytes& source, TCompressMode mode) {
  return RunInMemory(&TZarLZ::Compress, source, mode);
}

StreamRun DecompressStream(const Bytes& container, TCompressMode mode = TCompressMode::Good) {
  return RunInMemory(&TZarLZ::Decompress, container, mode);
}

void UseFiles(TZarLZ& zarlz, const std::string& in, const std::string& out) {
  zarlz.UseStream = false;
  zarlz.InputFile = in;
  zarlz.OutputFile = out;
}

// ---------------------------------------------------------------------------------------------
// Container bytes

struct ContainerCase {
  const char* name;
  TCompressMode mode;
  Bytes source;
  Bytes container;
};

// Test names show the case by its name rather than as raw bytes.
void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

class ContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTest, CompressGivesExactBytesAndDecompressRestoresTheSource) {
  const ContainerCase& c = GetParam();
  const StreamRun compressed = CompressStream(c.source, c.mode);
  EXPECT_EQ(compressed.output, c.container);
  EXPECT_EQ(compressed.result, static_cast<std::int64_t>(c.container.size()));

  // The identifier alone picks the codec: decompress with the other mode set.
  const TCompressMode other =
      c.mode == TCompressMode::Fast ? TCompressMode::Good : TCompressMode::Fast;
  const StreamRun decompressed = DecompressStream(c.container, other);
  EXPECT_EQ(decompressed.output, c.source);
  EXPECT_EQ(decompressed.result, static_cast<std::int64_t>(c.source.size()));
}

TEST_P(ContainerTest, FileModeWritesTheSameBytes) {
  const ContainerCase& c = GetParam();
  TempFolder folder;
  const std::string source = (folder / "source").string();
  const std::string container = (folder / "container").string();
  const std::string restored = (folder / "restored").string();
  WriteBytes(source, c.source);

  TZarLZ zarlz;
  UseFiles(zarlz, source, container);
  zarlz.CompressMode = c.mode;
  EXPECT_EQ(zarlz.Compress(), static_cast<std::int64_t>(c.container.size()));
  EXPECT_EQ(ReadBytes(container), c.container);

  zarlz.InputFile = container;
  zarlz.OutputFile = restored;
  EXPECT_EQ(zarlz.Decompress(), static_cast<std::int64_t>(c.source.size()));
  EXPECT_TRUE(std::filesystem::exists(restored));
  EXPECT_EQ(ReadBytes(restored), c.source);
}

const Bytes kRandomChunk = RandomBytes(kChunk);

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerTest,
    testing::Values(
        // An empty source still gets the empty block that ends the body.
        ContainerCase{"EmptyFast",
                      TCompressMode::Fast,
                      {},
                      {0x57, 0x52, 0x5A, 0x4C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80}},
        ContainerCase{"TwelveBytesFast",
                      TCompressMode::Fast,
                      BytesOf("abcabcabcabc"),
                      {0x57, 0x52, 0x5A, 0x4C, 0x0C, 0x00, 0x00, 0x00, 0x08, 0x00, 0x40, 0x10, 0x00,
                       0x61, 0x62, 0x63, 0x00, 0x36}},
        // A source filling whole chunks ends with the empty block.
        ContainerCase{"FullChunkFast", TCompressMode::Fast, Repeat(0x41, kChunk),
                      Concat({{0x57, 0x52, 0x5A, 0x4C, 0x00, 0x80, 0x00, 0x00, 0x26, 0x00},
                              RunsBlock(),
                              {0x01, 0x00, 0x80}})},
        ContainerCase{"ChunkAndOneByteFast", TCompressMode::Fast, Repeat(0x41, kChunk + 1),
                      Concat({{0x57, 0x52, 0x5A, 0x4C, 0x01, 0x80, 0x00, 0x00, 0x26, 0x00},
                              RunsBlock(),
                              {0x02, 0x00, 0x80, 0x41}})},
        // Incompressible: stored behind flag 80 with L = 32,769.
        ContainerCase{"IncompressibleChunkFast", TCompressMode::Fast, kRandomChunk,
                      Concat({{0x57, 0x52, 0x5A, 0x4C, 0x00, 0x80, 0x00, 0x00, 0x01, 0x80, 0x80},
                              kRandomChunk,
                              {0x01, 0x00, 0x80}})},
        ContainerCase{"AbcGood",
                      TCompressMode::Good,
                      BytesOf("abc"),
                      {0x21, 0x48, 0x5A, 0x4C, 0x03, 0x00, 0x00, 0x00, 0xF6, 0xFB, 0xBD, 0xE0}},
        ContainerCase{"TwentyAGood",
                      TCompressMode::Good,
                      Repeat('a', 20),
                      {0x21, 0x48, 0x5A, 0x4C, 0x14, 0x00, 0x00, 0x00, 0xF6, 0xCE, 0x00, 0x00}}),
    [](const testing::TestParamInfo<ContainerCase>& testCase) {
      return std::string(testCase.param.name);
    });

// The containers of an archive shaped like a real folder's (a directory of names, then source
// text, documentation, already compressed files and shared libraries) are pinned by size and
// checksum in both modes, so no change to the codecs, their threads or the component's chunking
// can alter a container's bytes unnoticed. The values were taken from the build
// before the codecs' threads changed, and the current build gives the same bytes.
Bytes FolderLikeArchive() {
  std::mt19937 random(2026);
  const auto text = [&random](std::size_t size, std::string_view words) {
    std::string line;
    Bytes bytes;
    while (bytes.size() < size) {
      line = "  ";
      for (int n = 0; n < 10; ++n) {
        const std::size_t at = random() % (words.size() - 8);
        line += words.substr(at, 3 + random() % 6);
        line += (random() % 7 == 0) ? "(x, y);" : " ";
      }
      line += '\n';
      bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(size);
    return bytes;
  };
  // Code of a library: short tables that repeat with small changes, zero padding, strings.
  const auto library = [&random](std::size_t size) {
    Bytes bytes;
    Bytes table(64);
    while (bytes.size() < size) {
      for (std::uint8_t& byte : table) {
        if (random() % 5 == 0) byte = static_cast<std::uint8_t>(random());
      }
      bytes.insert(bytes.end(), table.begin(), table.end());
      if (random() % 9 == 0) bytes.insert(bytes.end(), random() % 300, 0);
    }
    bytes.resize(size);
    return bytes;
  };
  Bytes directory;
  for (int n = 0; n < 40; ++n) {
    Bytes record(276, 0);
    const std::string name = "datei-" + std::to_string(n) + ".h";
    std::copy(name.begin(), name.end(), record.begin() + 1);
    record[0] = static_cast<std::uint8_t>(name.size());
    record[272] = static_cast<std::uint8_t>(n * 37);
    directory.insert(directory.end(), record.begin(), record.end());
  }
  return Concat({directory,
                 text(300000, "static inline const unsigned int struct return typedef void "),
                 text(100000, "Die Datei enthält Änderungen und Hinweise für Benutzer "),
                 RandomBytes(150000, 31), library(450000)});
}

TEST(ZarLZPinned, ContainersOfAFolderLikeArchiveAreByteExact) {
  const Bytes archive = FolderLikeArchive();
  const struct {
    TCompressMode mode;
    std::size_t size;
    std::uint64_t hash;
  } kCases[] = {
      {TCompressMode::Good, 446589, 0x0770EFE216C7BC5Au},
      {TCompressMode::Fast, 567058, 0xA90CA7026FD61EFDu},
  };
  for (const auto& [mode, size, hash] : kCases) {
    SCOPED_TRACE(static_cast<int>(mode));
    const StreamRun compressed = CompressStream(archive, mode);
    EXPECT_EQ(compressed.output.size(), size);
    EXPECT_EQ(Fnv1a(compressed.output), hash);
    EXPECT_EQ(DecompressStream(compressed.output).output, archive);
  }
}

// ---------------------------------------------------------------------------------------------
// Round trips and chunking

TEST(ZarLZRoundTrip, LargeMixedSourceInBothModes) {
  const Bytes source = Concat({TextBytes(70000), RandomBytes(50000), Repeat(0, 40000)});
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const StreamRun compressed = CompressStream(source, mode);
    EXPECT_LT(compressed.output.size(), source.size());
    const StreamRun restored = DecompressStream(compressed.output);
    EXPECT_EQ(restored.output, source) << "mode " << static_cast<int>(mode);
  }
}

// A container ends where its codec stops using it: a checker tells bytes behind the body (or a
// body cut short) from a sound container by this count. Sizes around the chunk and bit edges.
// The one exception is the empty LZH source, whose two bytes of code are never read.
TEST(ZarLZRoundTrip, DecoderUsesExactlyTheBodyOfEveryContainer) {
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    for (const std::size_t size : {0, 1, 2, 3, 7, 100, 4095, 32767, 32768, 32769, 70001}) {
      const Bytes source = Concat({TextBytes(size / 2), RandomBytes(size - size / 2)});
      const Bytes container = CompressStream(source, mode).output;
      MemoryStream input(container);
      MemoryStream output;
      TZarLZ zarlz;
      zarlz.UseStream = true;
      zarlz.InputStream = &input;
      zarlz.OutputStream = &output;
      zarlz.Decompress();
      const bool emptyLzh = size == 0 && mode == TCompressMode::Good;
      EXPECT_EQ(zarlz.BodyBytesUsed(),
                emptyLzh ? 0 : static_cast<std::int64_t>(container.size() - 8))
          << "mode " << static_cast<int>(mode) << ", " << size << " bytes";
    }
  }
}

// The LZH codec moves single bytes; the streams still see whole chunks and the remainder.
TEST(ZarLZRoundTrip, LzhTouchesTheStreamsInChunks) {
  const Bytes source = RandomBytes(40000);
  ProbeStream input(source);
  ProbeStream container;
  TZarLZ zarlz;
  zarlz.UseStream = true;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &container;
  zarlz.Compress();
  EXPECT_THAT(Bytes(container.Data().begin(), container.Data().begin() + 8),
              ElementsAre(0x21, 0x48, 0x5A, 0x4C, 0x40, 0x9C, 0x00, 0x00));
  ASSERT_GE(container.writeSizes.size(), 4U);
  EXPECT_THAT(std::vector(container.writeSizes.begin(), container.writeSizes.begin() + 3),
              ElementsAre(4U, 4U, kChunk));
  EXPECT_THAT(std::vector(input.readPositions.begin(), input.readPositions.begin() + 3),
              ElementsAre(0, 32768, 40000));

  ASSERT_EQ(container.Seek(0, SeekOrigin::Begin), 0);
  ProbeStream restored;
  zarlz.InputStream = &container;
  zarlz.OutputStream = &restored;
  EXPECT_EQ(zarlz.Decompress(), 40000);
  EXPECT_EQ(restored.Data(), source);
  EXPECT_THAT(restored.writeSizes, ElementsAre(kChunk, 40000 - kChunk));
}

// Streams are used from where the caller left them: a container may sit inside a larger stream
// and its output may follow other data.
TEST(ZarLZRoundTrip, StreamsStartAtTheirCurrentPositions) {
  const Bytes source = TextBytes(1000);
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const Bytes container = CompressStream(source, mode).output;
    MemoryStream input(Concat({BytesOf("prefix"), container, BytesOf("trailing")}));
    MemoryStream output(BytesOf("head"));
    ASSERT_EQ(input.Seek(6, SeekOrigin::Begin), 6);
    ASSERT_EQ(output.Seek(0, SeekOrigin::End), 4);
    TZarLZ zarlz;
    zarlz.UseStream = true;
    zarlz.InputStream = &input;
    zarlz.OutputStream = &output;
    EXPECT_EQ(zarlz.Decompress(), 1000);
    EXPECT_EQ(output.Data(), Concat({BytesOf("head"), source}));
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged containers, in both modes. In file mode the destination is gone afterwards.

struct DamagedCase {
  const char* name;
  Bytes container;
  std::string streamMessage;
  std::string fileMessage;  // "@" stands for InputFile
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedContainerTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedContainerTest, StreamModeRaisesTheStreamText) {
  const DamagedCase& c = GetParam();
  EXPECT_EQ(MessageOf([&] { DecompressStream(c.container); }), c.streamMessage);
}

TEST_P(DamagedContainerTest, FileModeRaisesTheFileTextAndRemovesTheDestination) {
  const DamagedCase& c = GetParam();
  TempFolder folder;
  const std::string in = (folder / "CHIFF.CRY").string();
  const std::string out = (folder / "CHIFF.TMP").string();
  WriteBytes(in, c.container);
  WriteBytes(out, BytesOf("an older file of that name"));
  std::string expected = c.fileMessage;
  if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, in);

  TZarLZ zarlz;
  UseFiles(zarlz, in, out);
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }), expected);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadBytes(in), c.container);
}

Bytes FastContainer(std::string_view text) {
  return CompressStream(BytesOf(text), TCompressMode::Fast).output;
}
Bytes GoodContainer(const Bytes& source) {
  return CompressStream(source, TCompressMode::Good).output;
}

Bytes WithSizeField(Bytes container, std::uint32_t size) {
  for (int i = 0; i < 4; ++i) container[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return container;
}

Bytes Cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

const std::string kStreamRead = "Fehler beim Lesen der Quelldaten: ";
const std::string kFileRead = "Fehler beim Lesen der Quelldatei: @";
const Bytes kLzrwHeaderOfZero{0x57, 0x52, 0x5A, 0x4C, 0x00, 0x00, 0x00, 0x00};

// Nine runs of 4,095 bytes: more than one chunk from a single block.
Bytes OversizedBlockContainer() {
  Bytes block{0x40, 0xFF, 0x80};
  for (int i = 0; i < 9; ++i) block.insert(block.end(), {0x00, 0x0F, 0xEF, 0x41});
  return Concat({{0x57, 0x52, 0x5A, 0x4C, 0xF7, 0x8F, 0x00, 0x00, 0x27, 0x00}, block});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedContainerTest,
    testing::Values(
        DamagedCase{"ShorterThanTheIdentifier", {0x57, 0x52, 0x5A}, kStreamRead, kFileRead},
        DamagedCase{"EmptyFile", {}, kStreamRead, kFileRead},
        DamagedCase{"UnknownIdentifier",
                    {0x57, 0x52, 0x5A, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80},
                    "Die Daten sind ungültig.",
                    "@ hat ein ungültiges Format."},
        DamagedCase{
            "SizeFieldMissing", {0x57, 0x52, 0x5A, 0x4C, 0x00, 0x00}, kStreamRead, kFileRead},
        DamagedCase{"SizeFieldOneLarger", WithSizeField(FastContainer("abcabcabcabc"), 13),
                    kSizeMessage, kSizeMessage},
        DamagedCase{"SizeFieldOneSmaller", WithSizeField(FastContainer("abcabcabcabc"), 11),
                    kSizeMessage, kSizeMessage},
        DamagedCase{"SizeFieldNegative", WithSizeField(FastContainer(""), 0xFFFFFFFF), kSizeMessage,
                    kSizeMessage},
        DamagedCase{"BlockCutOff", Cut(FastContainer("abcabcabcabc"), 15), kStreamRead, kFileRead},
        DamagedCase{"BodyMissing", kLzrwHeaderOfZero, kStreamRead, kFileRead},
        DamagedCase{"BlockLengthAboveTheLongestBlock",
                    Concat({kLzrwHeaderOfZero, {0x02, 0x80}, Bytes(32770, 0x80)}), kCorruptMessage,
                    kCorruptMessage},
        DamagedCase{"BlockDecodingToMoreThanAChunk", OversizedBlockContainer(), kCorruptMessage,
                    kCorruptMessage},
        DamagedCase{"CopyBeforeTheBlockStart",
                    Concat({{0x57, 0x52, 0x5A, 0x4C, 0x03, 0x00, 0x00, 0x00, 0x05, 0x00},
                            {0x40, 0x80, 0x00, 0x00, 0x10}}),
                    kCorruptMessage, kCorruptMessage},
        // The LZH stream reads as zero bits past its end; a cut-off body must not pass.
        DamagedCase{"LzhBodyCutOff", Cut(GoodContainer(TextBytes(5000)), 200), kStreamRead,
                    kFileRead},
        DamagedCase{"LzhSizeFieldFarTooLarge", WithSizeField(GoodContainer(BytesOf("abc")), 100000),
                    kStreamRead, kFileRead},
        DamagedCase{"LzhSizeFieldOneSmaller", WithSizeField(GoodContainer(TextBytes(300)), 299),
                    kSizeMessage, kSizeMessage}),
    [](const testing::TestParamInfo<DamagedCase>& testCase) {
      return std::string(testCase.param.name);
    });

// Callers act on the code, never on the text: each kind of damage carries its own.
TEST(ZarLZDamaged, EachKindOfDamageCarriesItsCode) {
  const struct {
    const char* name;
    Bytes container;
    Lzrw1Error code;
  } cases[] = {
      {"no container", BytesOf("kein Container"), Lzrw1Error::UnknownIdentifier},
      {"cut within the identifier", {0x57, 0x52, 0x5A}, Lzrw1Error::ReadFailed},
      {"size field far too large", WithSizeField(GoodContainer(BytesOf("abc")), 100000),
       Lzrw1Error::ReadFailed},
      {"size field one smaller", WithSizeField(GoodContainer(TextBytes(300)), 299),
       Lzrw1Error::SizeMismatch},
  };
  for (const auto& c : cases) {
    try {
      DecompressStream(c.container);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const ELzrw1Exception& error) {
      EXPECT_EQ(error.Code(), c.code) << c.name << ": " << error.what();
    }
  }
}

// A cut-off LZH body with a huge size field would otherwise decode zero bits up to 2 GiB.
TEST(ZarLZDamaged, CutOffLzhBodyStopsSoonAfterItsEnd) {
  MemoryStream input(WithSizeField(GoodContainer(TextBytes(1000)), 0x7FFFFFFF));
  MemoryStream output;
  TZarLZ zarlz;
  zarlz.UseStream = true;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &output;
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }), kStreamRead);
  EXPECT_LT(output.Data().size(), kChunk);
}

// ---------------------------------------------------------------------------------------------
// Failures before and around the destination in file mode

TEST(ZarLZFileErrors, FailuresBeforeTheDestinationIsCreatedLeaveItUntouched) {
  TempFolder folder;
  const std::string missing = (folder / "missing").string();
  const std::string out = (folder / "out").string();
  const Bytes older = BytesOf("older contents");
  WriteBytes(out, older);

  TZarLZ zarlz;
  UseFiles(zarlz, missing, out);
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
            "Fehler beim Feststellen der Dateigröße(n) von: " + missing);
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }),
            "Fehler beim Öffnen folgender Quelldatei: " + missing);
  EXPECT_EQ(ReadBytes(out), older);
}

TEST(ZarLZFileErrors, DestinationThatCannotBeCreated) {
  TempFolder folder;
  const std::string in = (folder / "in").string();
  const std::string out = (folder / "no-such-folder/out").string();
  WriteBytes(in, FastContainer("abc"));
  TZarLZ zarlz;
  UseFiles(zarlz, in, out);
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }), "Fehler beim Öffnen folgender Zieldatei: " + out);
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }),
            "Fehler beim Öffnen folgender Zieldatei: " + out);
}

// Creating the destination truncates it, so a destination that is the source itself would
// destroy the data before it is read.
TEST(ZarLZFileErrors, DestinationThatIsTheSourceIsRefusedAndTheSourceKept) {
  TempFolder folder;
  const std::string in = (folder / "in").string();
  const std::string link = (folder / "link").string();
  const Bytes contents = TextBytes(5000);
  WriteBytes(in, contents);
  std::filesystem::create_symlink(in, link);
  for (const std::string& out : {in, link}) {
    TZarLZ zarlz;
    UseFiles(zarlz, in, out);
    EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
              "Fehler beim Öffnen folgender Zieldatei: " + out);
    EXPECT_EQ(ReadBytes(in), contents);
  }
}

TEST(ZarLZFileErrors, FolderAsSourceIsRefusedBeforeTheDestinationIsCreated) {
  TempFolder folder;
  const std::string in = (folder / "").string();
  const std::string out = (folder / "out").string();
  TZarLZ zarlz;
  UseFiles(zarlz, in, out);
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
            "Fehler beim Feststellen der Dateigröße(n) von: " + in);
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }),
            "Fehler beim Öffnen folgender Quelldatei: " + in);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A source that delivers other bytes than its size says (here a file of the process file
// system, listed with size 0) would give a container that can never be restored.
TEST(ZarLZFileErrors, SourceDeliveringMoreThanItsSizeIsRefused) {
  TempFolder folder;
  const std::string in = "/proc/self/status";
  const std::string out = (folder / "out").string();
  ASSERT_EQ(std::filesystem::file_size(in), 0U);
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    TZarLZ zarlz;
    UseFiles(zarlz, in, out);
    zarlz.CompressMode = mode;
    EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }), kSizeMessage);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

#ifndef _WIN32  // POSIX links, FIFOs, devices and permission bits
// Only plain files are read and written: a link (which could lead the write to someone else's
// file), a folder, a FIFO (which would block) or a device (/dev/zero never ends) is refused
// before anything is written, and a refused destination is left as it was.
TEST(ZarLZFileErrors, SourcesAndDestinationsThatAreNoPlainFilesAreRefusedAndKept) {
  TempFolder folder;
  const std::string in = (folder / "in").string();
  WriteBytes(in, RandomBytes(1000));
  WriteBytes(folder / "victim", BytesOf("fremd"));
  std::filesystem::create_symlink(folder / "victim", folder / "link");
  std::filesystem::create_symlink("/dev/full", folder / "device-link");
  std::filesystem::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const std::string& out :
       {(folder / "link").string(), (folder / "device-link").string(), (folder / "folder").string(),
        (folder / "fifo").string(), std::string("/dev/null")}) {
    TZarLZ zarlz;
    UseFiles(zarlz, in, out);
    EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
              "Fehler beim Öffnen folgender Zieldatei: " + out);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(out))) << out;
  }
  EXPECT_EQ(ReadBytes((folder / "victim").string()), BytesOf("fremd"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));

  const std::string out = (folder / "out").string();
  for (const std::string& source :
       {std::string("/dev/zero"), (folder / "fifo").string(), (folder / "link").string()}) {
    TZarLZ zarlz;
    UseFiles(zarlz, source, out);
    EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
              "Fehler beim Feststellen der Dateigröße(n) von: " + source);
    EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }),
              "Fehler beim Öffnen folgender Quelldatei: " + source);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Files the component makes are the user's alone while they are written, and end up no more
// open to others than their source: a private file never gives a readable container.
TEST(ZarLZFileOperations, DestinationIsNoMoreOpenThanItsSource) {
  TempFolder folder;
  const auto in = folder / "in";
  const auto out = folder / "out";
  const auto back = folder / "back";
  WriteBytes(in, TextBytes(5000));
  for (const auto mode :
       {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0644)}) {
    std::filesystem::permissions(in, mode);
    WriteBytes(out, BytesOf("wird ersetzt"));  // a plain file the caller named is replaced
    std::filesystem::permissions(out, std::filesystem::perms(0666));
    TZarLZ zarlz;
    UseFiles(zarlz, in.string(), out.string());
    zarlz.Compress();
    EXPECT_EQ(std::filesystem::status(out).permissions(), mode);
    UseFiles(zarlz, out.string(), back.string());
    zarlz.Decompress();
    EXPECT_EQ(std::filesystem::status(back).permissions(), mode);
    EXPECT_EQ(ReadBytes(back.string()), ReadBytes(in.string()));
    std::filesystem::remove(back);
  }
}

#endif  // _WIN32

// The size field is signed 32-bit: a source of 2 GiB cannot be described and is refused
// before anything is written.
TEST(ZarLZFileErrors, SourceOfTwoGibibytesIsRefusedBeforeWriting) {
  TempFolder folder;
  const std::string in = (folder / "huge").string();
  const std::string out = (folder / "out").string();
  { std::ofstream create(in); }
  std::filesystem::resize_file(in, std::uintmax_t{1} << 31);  // sparse, costs no disk space
  WriteBytes(out, BytesOf("older"));
  TZarLZ zarlz;
  UseFiles(zarlz, in, out);
  zarlz.CompressMode = TCompressMode::Fast;
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }),
            "Die Datei ist zu groß für das Format (2 GiB oder mehr): " + in);
  EXPECT_EQ(ReadBytes(out), BytesOf("older"));
}

// ---------------------------------------------------------------------------------------------
// Stream failures

struct StreamFailureCase {
  const char* name;
  bool decompress;
  std::function<void(ProbeStream& input, ProbeStream& output)> breakStreams;
  std::string message;
};

void PrintTo(const StreamFailureCase& c, std::ostream* out) { *out << c.name; }

class StreamFailureTest : public testing::TestWithParam<StreamFailureCase> {};

TEST_P(StreamFailureTest, RaisesTheStreamText) {
  const StreamFailureCase& c = GetParam();
  const Bytes source = TextBytes(100000);
  ProbeStream input(c.decompress ? GoodContainer(source) : source);
  ProbeStream output;
  c.breakStreams(input, output);
  TZarLZ zarlz;
  zarlz.UseStream = true;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &output;
  EXPECT_EQ(MessageOf([&] { c.decompress ? zarlz.Decompress() : zarlz.Compress(); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFailureTest,
    testing::Values(
        StreamFailureCase{"SizeUnknown", false,
                          [](ProbeStream& in, ProbeStream&) { in.sizeOverride = -1; },
                          "Fehler beim Feststellen der Datengrößen."},
        StreamFailureCase{
            "TwoGibibytes", false,
            [](ProbeStream& in, ProbeStream&) { in.sizeOverride = std::int64_t{1} << 31; },
            "Die Daten sind zu groß für das Format (2 GiB oder mehr)."},
        // The stored size is the stream's whole size; a body of fewer bytes would not restore.
        StreamFailureCase{"CompressSourceNotAtItsStart", false,
                          [](ProbeStream& in, ProbeStream&) { in.Seek(3, SeekOrigin::Begin); },
                          kSizeMessage},
        StreamFailureCase{"CompressSourceShorterThanItsSize", false,
                          [](ProbeStream& in, ProbeStream&) { in.sizeOverride = 100001; },
                          kSizeMessage},
        StreamFailureCase{"CompressSourceSeek", false,
                          [](ProbeStream& in, ProbeStream&) { in.failSeeks = true; },
                          "Fehler beim Initialisieren der Quelldaten."},
        StreamFailureCase{"CompressDestinationSeek", false,
                          [](ProbeStream&, ProbeStream& out) { out.failSeeks = true; },
                          "Fehler beim Initialisieren der Zieldaten."},
        StreamFailureCase{"DecompressSourceSeek", true,
                          [](ProbeStream& in, ProbeStream&) { in.failSeeks = true; },
                          "Fehler beim Initialisieren der Quelldaten."},
        StreamFailureCase{"DecompressDestinationSeek", true,
                          [](ProbeStream&, ProbeStream& out) { out.failSeeks = true; },
                          "Fehler beim Initialisieren der Zieldaten."},
        StreamFailureCase{"CompressSecondChunkRead", false,
                          [](ProbeStream& in, ProbeStream&) { in.failingRead = 2; },
                          "Fehler beim Lesen der Quelldaten: "},
        StreamFailureCase{"DecompressBodyRead", true,
                          [](ProbeStream& in, ProbeStream&) { in.failingRead = 3; },
                          "Fehler beim Lesen der Quelldaten: "},
        StreamFailureCase{"CompressWrite", false,
                          [](ProbeStream&, ProbeStream& out) { out.writableBytes = 1000; },
                          "Fehler beim Schreiben der Zieldaten: "},
        StreamFailureCase{"DecompressWrite", true,
                          [](ProbeStream&, ProbeStream& out) { out.writableBytes = 1000; },
                          "Fehler beim Schreiben der Zieldaten: "}),
    [](const testing::TestParamInfo<StreamFailureCase>& testCase) {
      return std::string(testCase.param.name);
    });

TEST(ZarLZStreamErrors, MissingStreamsAreFailuresNotCrashes) {
  MemoryStream stream(BytesOf("abc"));
  TZarLZ zarlz;
  zarlz.UseStream = true;
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }), "Fehler beim Feststellen der Datengrößen.");
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }), "Fehler beim Initialisieren der Quelldaten.");
  zarlz.InputStream = &stream;
  EXPECT_EQ(MessageOf([&] { zarlz.Decompress(); }), "Fehler beim Initialisieren der Zieldaten.");
}

// ---------------------------------------------------------------------------------------------
// Captions and the event pump

struct CaptionLog {
  std::vector<std::string> captions;
  void Attach(TZarLZ& zarlz) {
    zarlz.SetStatusSink([this](std::string_view caption) { captions.emplace_back(caption); });
  }
};

TEST(ZarLZCaptions, InvisibleComponentReportsNothing) {
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const Bytes source = TextBytes(50000);
    MemoryStream input(source);
    MemoryStream container;
    MemoryStream restored;
    TZarLZ zarlz;
    CaptionLog log;
    log.Attach(zarlz);
    zarlz.UseStream = true;
    zarlz.CompressMode = mode;
    zarlz.InputStream = &input;
    zarlz.OutputStream = &container;
    zarlz.Compress();
    ASSERT_EQ(container.Seek(0, SeekOrigin::Begin), 0);
    zarlz.InputStream = &container;
    zarlz.OutputStream = &restored;
    zarlz.Decompress();
    EXPECT_EQ(restored.Data(), source);
    EXPECT_THAT(log.captions, testing::IsEmpty());
    EXPECT_EQ(zarlz.Caption(), "");
  }
}

// The progress observer hears the running counts although the component stays hidden, and
// they grow to the whole source and container.
TEST(ZarLZCaptions, ProgressObserverHearsTheCountsWhileHidden) {
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const Bytes source = TextBytes(100000);
    MemoryStream input(source);
    MemoryStream container;
    TZarLZ zarlz;
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    zarlz.SetProgressObserver(
        [&counts](std::int64_t read, std::int64_t written) { counts.emplace_back(read, written); });
    zarlz.UseStream = true;
    zarlz.CompressMode = mode;
    zarlz.InputStream = &input;
    zarlz.OutputStream = &container;
    const std::int64_t written = zarlz.Compress();
    ASSERT_GE(counts.size(), 2u) << "mode " << static_cast<int>(mode);
    using Count = std::pair<std::int64_t, std::int64_t>;
    EXPECT_TRUE(std::ranges::is_sorted(counts, {}, &Count::first));
    EXPECT_TRUE(std::ranges::is_sorted(counts, {}, &Count::second));
    EXPECT_EQ(counts.back(), std::make_pair(std::int64_t{100000}, written));
    EXPECT_EQ(zarlz.Caption(), "");
  }
}

TEST(ZarLZCaptions, BlockCodecShowsFormatAAndTheRatioInFileMode) {
  TempFolder folder;
  const std::string in = (folder / "in").string();
  const std::string container = (folder / "container").string();
  const std::string out = (folder / "out").string();
  WriteBytes(in, BytesOf("abcabcabcabc"));
  TZarLZ zarlz;
  UseFiles(zarlz, in, container);
  zarlz.Visible = true;
  zarlz.CompressMode = TCompressMode::Fast;
  CaptionLog log;
  log.Attach(zarlz);
  zarlz.Compress();
  EXPECT_THAT(log.captions, ElementsAre("Quell-Bytes: 12  Ziel-Bytes: 18",
                                        in + " wurde erfolgreich komprimiert bei 150%"));
  log.captions.clear();
  zarlz.InputFile = container;
  zarlz.OutputFile = out;
  zarlz.Decompress();
  EXPECT_THAT(log.captions, ElementsAre("Quell-Bytes: 18  Ziel-Bytes: 12",
                                        container + " wurde erfolgreich dekomprimiert bei 66%"));
  EXPECT_EQ(zarlz.Caption(), container + " wurde erfolgreich dekomprimiert bei 66%");
}

TEST(ZarLZCaptions, ByteBatchingShowsFormatBWithTwoBlanks) {
  MemoryStream input(BytesOf("abc"));
  MemoryStream container;
  TZarLZ zarlz;
  zarlz.Visible = true;
  zarlz.UseStream = true;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &container;
  CaptionLog log;
  log.Attach(zarlz);
  zarlz.Compress();
  ASSERT_GE(log.captions.size(), 3U);
  EXPECT_EQ(log.captions.front(), "Quell-Bytes:  3  Ziel-Bytes: 8");
  EXPECT_THAT(std::vector(log.captions.end() - 2, log.captions.end()),
              ElementsAre("Quell-Bytes:  3  Ziel-Bytes: 12",
                          "Die Daten wurden erfolgreich komprimiert bei 400%"));

  log.captions.clear();
  ASSERT_EQ(container.Seek(0, SeekOrigin::Begin), 0);
  MemoryStream restored;
  zarlz.InputStream = &container;
  zarlz.OutputStream = &restored;
  zarlz.Decompress();
  // Every refill reports, also those past the end that the decoder's read-ahead asks for.
  ASSERT_GE(log.captions.size(), 3U);
  EXPECT_EQ(log.captions.front(), "Quell-Bytes:  12  Ziel-Bytes: 0");
  EXPECT_THAT(std::vector(log.captions.end() - 2, log.captions.end()),
              ElementsAre("Quell-Bytes:  12  Ziel-Bytes: 3",
                          "Die Daten wurden erfolgreich dekomprimiert bei 25%"));
}

// An empty source has no ratio; the caption says nothing was gained.
TEST(ZarLZCaptions, EmptySourceShowsOneHundredPercent) {
  MemoryStream input;
  MemoryStream container;
  TZarLZ zarlz;
  zarlz.Visible = true;
  zarlz.UseStream = true;
  zarlz.CompressMode = TCompressMode::Fast;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &container;
  zarlz.Compress();
  EXPECT_EQ(zarlz.Caption(), "Die Daten wurden erfolgreich komprimiert bei 100%");
}

// Pending events run once per chunk, never per byte.
TEST(ZarLZEvents, PumpRunsPerChunk) {
  const Bytes source = TextBytes(200000);  // seven chunks
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    MemoryStream input(source);
    MemoryStream container;
    MemoryStream restored;
    TZarLZ zarlz;
    int pumps = 0;
    zarlz.SetEventPump([&pumps] { ++pumps; });
    zarlz.UseStream = true;
    zarlz.CompressMode = mode;
    zarlz.InputStream = &input;
    zarlz.OutputStream = &container;
    zarlz.Compress();
    ASSERT_EQ(container.Seek(0, SeekOrigin::Begin), 0);
    zarlz.InputStream = &container;
    zarlz.OutputStream = &restored;
    zarlz.Decompress();
    EXPECT_GE(pumps, 7) << "mode " << static_cast<int>(mode);
    EXPECT_LE(pumps, 60) << "mode " << static_cast<int>(mode);
  }
}

// What the pump sees of the running operation: the bytes read of the source while compressing,
// the bytes decoded of the stored size while decompressing, growing towards the whole; nothing
// before and after.
TEST(ZarLZEvents, ProgressSeenFromThePumpGrowsToTheWhole) {
  const Bytes source = TextBytes(300'000);
  for (const TCompressMode mode : {TCompressMode::Good, TCompressMode::Fast}) {
    for (const bool decompressing : {false, true}) {
      const Bytes input =
          decompressing ? RunInMemory(&TZarLZ::Compress, source, mode).output : source;
      MemoryStream from(input);
      MemoryStream to;
      TZarLZ zarlz;
      std::vector<TZarLZ::Progress> seen;
      zarlz.SetEventPump([&] { seen.push_back(zarlz.CurrentProgress()); });
      zarlz.UseStream = true;
      zarlz.CompressMode = mode;
      zarlz.InputStream = &from;
      zarlz.OutputStream = &to;
      const std::string what = std::string(decompressing ? "decompress" : "compress") + " mode " +
                               std::to_string(static_cast<int>(mode));
      EXPECT_EQ(zarlz.CurrentProgress().total, 0) << what;
      decompressing ? zarlz.Decompress() : zarlz.Compress();
      EXPECT_EQ(zarlz.CurrentProgress().done, 0) << what;

      // Decoding knows the whole once the header is read.
      std::erase_if(seen, [](const TZarLZ::Progress& p) { return p.total == 0 && p.done == 0; });
      ASSERT_GE(seen.size(), 3u) << what;
      for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].total, static_cast<std::int64_t>(source.size())) << what;
        if (i > 0) {
          EXPECT_GE(seen[i].done, seen[i - 1].done) << what;
        }
      }
      EXPECT_LT(seen[1].done, seen.back().done) << what;
      // The last pump may come before the last chunk is counted.
      EXPECT_GE(seen.back().done, static_cast<std::int64_t>(source.size() - kChunk)) << what;
    }
  }
}

// A handler run by the pump that starts another operation on the same instance is refused;
// the running one ends with that error instead of working on freed buffers.
TEST(ZarLZEvents, OperationStartedFromThePumpIsRefused) {
  MemoryStream input(TextBytes(100000));
  MemoryStream container;
  TZarLZ zarlz;
  zarlz.UseStream = true;
  zarlz.InputStream = &input;
  zarlz.OutputStream = &container;
  zarlz.SetEventPump([&zarlz] { zarlz.Decompress(); });
  EXPECT_EQ(MessageOf([&] { zarlz.Compress(); }), "Der Komprimierer arbeitet bereits.");
  zarlz.SetEventPump(nullptr);
  ASSERT_EQ(input.Seek(0, SeekOrigin::Begin), 0);
  MemoryStream again;
  zarlz.OutputStream = &again;
  EXPECT_GT(zarlz.Compress(), 8);
}

// The operations that take what they work on never touch the component's settings: not while
// they run (a handler run by the event pump sees the caller's own), nor after a run that failed,
// so no caller depends on another's leftovers.
TEST(ZarLZOperations, TheGivenSourceAndDestinationLeaveNoSettingsBehind) {
  TempFolder folder;
  const Bytes source = BytesOf("Kestravuna Kestravuna Kestravuna");
  WriteBytes((folder / "quelle").string(), source);
  TZarLZ zarlz;
  MemoryStream elsewhere;
  zarlz.InputFile = "eingabe";
  zarlz.OutputFile = "ausgabe";
  zarlz.InputStream = &elsewhere;
  zarlz.CompressMode = TCompressMode::Auto;
  const auto settingsUnchanged = [&](const char* what) {
    EXPECT_FALSE(zarlz.UseStream) << what;
    EXPECT_EQ(zarlz.InputFile, "eingabe") << what;
    EXPECT_EQ(zarlz.OutputFile, "ausgabe") << what;
    EXPECT_EQ(zarlz.InputStream, &elsewhere) << what;
    EXPECT_EQ(zarlz.OutputStream, nullptr) << what;
    EXPECT_EQ(zarlz.CompressMode, TCompressMode::Auto) << what;
  };
  int pumpsSeeingOtherSettings = 0;
  zarlz.SetEventPump([&] {
    const bool asSet = !zarlz.UseStream && zarlz.InputFile == "eingabe" &&
                       zarlz.OutputFile == "ausgabe" && zarlz.InputStream == &elsewhere &&
                       zarlz.OutputStream == nullptr && zarlz.CompressMode == TCompressMode::Auto;
    pumpsSeeingOtherSettings += asSet ? 0 : 1;
  });

  MemoryStream input(source);
  MemoryStream container;
  EXPECT_GT(zarlz.Compress(input, container, TCompressMode::Fast), 8);
  EXPECT_EQ(Bytes(container.Data().begin(), container.Data().begin() + 4), BytesOf("WRZL"));
  settingsUnchanged("stream compress");
  MemoryStream packed(container.Data());
  MemoryStream restored;
  EXPECT_EQ(zarlz.Decompress(packed, restored), static_cast<std::int64_t>(source.size()));
  EXPECT_EQ(restored.Data(), source);
  settingsUnchanged("stream decompress");
  EXPECT_GT(zarlz.Compress(folder / "quelle", folder / "ziel", TCompressMode::Good), 8);
  const Bytes written = ReadBytes((folder / "ziel").string());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), BytesOf("!HZL"));
  settingsUnchanged("file compress");
  MemoryStream damaged(BytesOf("kein Container"));
  EXPECT_THROW(zarlz.Decompress(damaged, restored), ELzrw1Exception);
  settingsUnchanged("failed decompress");
  EXPECT_EQ(pumpsSeeingOtherSettings, 0);
}

// ---------------------------------------------------------------------------------------------
// The streams themselves

TEST(ByteStreams, MemoryStreamBoundsAndGaps) {
  MemoryStream stream(Bytes{}, 6);
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::Begin), -1);
  EXPECT_EQ(stream.Seek(2, SeekOrigin::Begin), 2);
  const Bytes data = BytesOf("abcdef");
  EXPECT_EQ(stream.Write(data), 4);  // capacity 6
  EXPECT_EQ(stream.Data(), Concat({Bytes{0, 0}, BytesOf("abcd")}));
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::End), 3);
  Bytes buffer(10);
  EXPECT_EQ(stream.Read(buffer), 3);
  EXPECT_EQ(stream.Read(buffer), 0);
  EXPECT_EQ(stream.Position(), 6);
}

TEST(ByteStreams, FileStreamReadsAndWritesPlainFilesOnly) {
  TempFolder folder;
  const std::string path = (folder / "file").string();
  {
    FileStream file(path, FileStream::Mode::Create);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write(BytesOf("kestravuna")), 10);
    EXPECT_TRUE(file.Close());
  }
  FileStream file(path, FileStream::Mode::Read);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(file.Seek(3, SeekOrigin::Begin), 3);
  Bytes buffer(20);
  EXPECT_EQ(file.Read(buffer), 7);
  EXPECT_EQ(file.Position(), 10);
  EXPECT_FALSE(FileStream((folder / "missing").string(), FileStream::Mode::Read).IsOpen());

  EXPECT_FALSE(FileStream("/dev/full", FileStream::Mode::Create).IsOpen()) << "a device";
  EXPECT_FALSE(FileStream(folder.path(), FileStream::Mode::Read).IsOpen()) << "a folder";
}

}  // namespace
}  // namespace kestravuna
