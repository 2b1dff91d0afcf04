// codec_bench: times our two codecs and the compressor component against zlib, LZ4 and zstd on
// the same corpus in the same run, verifies every round trip byte for byte, and prints one
// table of speeds and sizes followed by our figures against their targets.
//
//   codec_bench CORPUS [--reps N] [--temp DIR] [--strict]
//
// --reps: runs per measurement, best taken (default 5; measurements whose first run takes over
// two seconds stop at 3). --temp: folder for the file-mode containers (default: the system's
// temporary folder). --strict: exit 3 when a target is missed. Exit 1 when a round trip fails.
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>
#include <memory>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compress/lzh_codec.h"
#include "compress/lzrw1kh.h"
#include "compress/zarlz.h"
#include "platform/byte_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Filled by ParseOptions from the command line; reps there is at least 1, and temp is set to the
// system's temporary folder when --temp is absent.
struct Options {
  std::filesystem::path corpus;
  int reps = 5;
  std::filesystem::path temp;
  bool strict = false;
};

// ---------------------------------------------------------------------------------------------
// Helpers

[[noreturn]] void Fail(const std::string& message) {
  // Every failure, from an unreadable file to a round trip that differs, ends the process with
  // exit code 1; ParseOptions uses 2 for usage errors, and main returns 3 for missed targets under
  // --strict.
  std::fprintf(stderr, "codec_bench: %s\n", message.c_str());
  std::exit(1);
}

Bytes ReadFile(const std::filesystem::path& path) {
  // The whole corpus is read into memory through a stream-buffer iterator; the empty braces stand
  // for the end iterator.
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A benchmark that measures a broken codec is worthless: every output is checked.
void Verify(std::span<const std::uint8_t> got, std::span<const std::uint8_t> want,
            const std::string& what) {
  // Sizes are compared first so that std::mismatch below, which walks want in step with got, never
  // reads past the end of want.
  if (got.size() != want.size()) {
    Fail(what + ": round trip gave " + std::to_string(got.size()) + " bytes instead of " +
         std::to_string(want.size()));
  }
  // Example: got 1,2,3 against want 1,2,4 leaves a at index 2, and the message names byte 2.
  const auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin());
  if (a != got.end()) {
    Fail(what + ": round trip differs at byte " + std::to_string(a - got.begin()));
  }
}

// Runs `run` up to reps times and returns the best wall-clock time in seconds. A slow first
// run caps the count at 3, so the whole benchmark stays within minutes.
double Best(int reps, const std::function<void()>& run) {
  // Starts far above any real time, so the first run always becomes the best.
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, seconds);
    // Only the first run can lower the cap: a 2.5 s first run with reps 5 stops after three runs,
    // while reps 2 stays at 2 because min keeps the smaller.
    if (i == 0 && seconds > 2.0) reps = std::min(reps, 3);
  }
  return best;
}

// One line of the printed table; the compress and decompress rows of one codec carry the same
// compressed size.
struct Row {
  std::string codec;
  std::string direction;
  double seconds;
  std::size_t compressed;
};

// ---------------------------------------------------------------------------------------------
// The measurements. Each returns its rows and leaves the compressed form where the caller
// wants it for the reverse direction.

constexpr std::size_t kBlock = kestravuna::kLzrw1KhMaxSource;
// Each compressed block gets a fixed slot, so block b always starts at b * kSlot, whatever the
// earlier blocks compressed to.
constexpr std::size_t kSlot = kBlock + 16;  // block size plus the encoder's slack

// Best time of each direction and the compressed size in bytes, which main turns into rows and
// targets.
struct Result {
  double compressSeconds;
  double decompressSeconds;
  std::size_t compressed;
};

Result BenchLzrw1Kh(const Bytes& data, int reps) {
  // Ceiling division with at least one block: a corpus of kBlock + 1 bytes gives two blocks, and
  // an empty corpus gives one block of zero bytes.
  const std::size_t blocks = std::max<std::size_t>(1, (data.size() + kBlock - 1) / kBlock);
  Bytes packed(blocks * kSlot);
  std::vector<std::size_t> lengths(blocks);
  // The last block holds only what remains of the corpus, so its span can be shorter than kBlock.
  const auto source = [&](std::size_t b) {
    return std::span(data).subspan(b * kBlock, std::min(kBlock, data.size() - b * kBlock));
  };
  Result result{};
  // One state serves every block of every run; it is created once, outside the timing.
  auto state = std::make_unique<kestravuna::Lzrw1KhState>();
  result.compressSeconds = Best(reps, [&] {
    for (std::size_t b = 0; b < blocks; ++b) {
      lengths[b] = kestravuna::Lzrw1KhCompress(source(b),
                                               std::span(packed).subspan(b * kSlot, kSlot), *state);
    }
  });
  // The size sums the real block lengths from the last run, not the slots, so slot padding does
  // not count against the ratio.
  for (std::size_t length : lengths) result.compressed += length;

  Bytes back(data.size());
  result.decompressSeconds = Best(reps, [&] {
    for (std::size_t b = 0; b < blocks; ++b) {
      // Each block decodes into its own place in back, at the offset its source had in the corpus.
      const auto out = std::span(back).subspan(b * kBlock, source(b).size());
      const auto produced =
          kestravuna::Lzrw1KhDecompress(std::span(packed).subspan(b * kSlot, lengths[b]), out);
      // A block that decodes to any size other than its source's ends the program inside the timed
      // loop.
      if (produced != out.size()) Fail("LZRW1/KH: block " + std::to_string(b) + " does not decode");
    }
  });
  Verify(back, data, "LZRW1/KH");
  return result;
}

// The codec's read callback over bytes in memory, from `position` on.
auto ReaderOf(const Bytes& source, std::size_t& position) {
  // Both are captured by reference: the caller's position advances with each byte, and false at
  // the end tells the codec the input is exhausted.
  return [&source, &position](std::uint8_t& byte) {
    if (position == source.size()) return false;
    byte = source[position++];
    return true;
  };
}

Result BenchLzh(const Bytes& data, int reps) {
  Bytes packed;
  // The reservation only avoids early reallocations; push_back grows packed as far as needed.
  packed.reserve(data.size() / 2 + 1024);
  Result result{};
  result.compressSeconds = Best(reps, [&] {
    // Cleared on each run, so the size read afterwards is that of a single encoding.
    packed.clear();
    std::size_t position = 0;
    std::int32_t bytesRead = 0;
    kestravuna::LzhEncode(bytesRead, ReaderOf(data, position),
                          [&](std::uint8_t byte) { packed.push_back(byte); });
    // bytesRead is the encoder's own count of consumed bytes; matching the corpus size shows the
    // reader was drained.
    if (static_cast<std::size_t>(bytesRead) != data.size())
      Fail("LZH: encoder did not read the corpus");
  });
  result.compressed = packed.size();

  // The decoder may finish a last match past the size; the room behind takes it.
  Bytes back(data.size() + 64);
  // Kept outside the lambda so the checks after the timing see the last run's count.
  std::size_t produced = 0;
  result.decompressSeconds = Best(reps, [&] {
    std::size_t position = 0;
    produced = 0;
    kestravuna::LzhDecode(static_cast<std::int32_t>(data.size()), ReaderOf(packed, position),
                          [&](std::uint8_t byte) {
                            // Writes stop at back.size(), so output beyond the spare room is
                            // dropped instead of written out of bounds.
                            if (produced < back.size()) back[produced++] = byte;
                          });
  });
  // Needed because the span given to Verify is always data.size() long: bytes the decoder never
  // wrote would hold zeros or an earlier run's output.
  if (produced < data.size()) Fail("LZH: decoder stopped early");
  Verify(std::span(back).first(data.size()), data, "LZH");
  return result;
}

const char* ModeName(kestravuna::TCompressMode mode) {
  // Used only in messages; any mode other than Fast is printed as Good.
  return mode == kestravuna::TCompressMode::Fast ? "Fast" : "Good";
}

// One compress or decompress in stream mode, from `input` (rewound first) into a new buffer.
Bytes RunZarLzStream(std::int64_t (kestravuna::TZarLZ::*operation)(),
                     kestravuna::MemoryStream& input, kestravuna::TCompressMode mode) {
  // Rewinding lets one input stream serve every timed run: each starts at the first byte, whatever
  // position the run before it left.
  input.Seek(0, kestravuna::SeekOrigin::Begin);
  // A fresh output stream and codec object on every call, so their setup is timed and nothing
  // carries over from one run to the next.
  kestravuna::MemoryStream output;
  kestravuna::TZarLZ zar;
  zar.UseStream = true;
  zar.InputStream = &input;
  zar.OutputStream = &output;
  zar.CompressMode = mode;
  (zar.*operation)();
  return output.Data();
}

Result BenchZarLzStream(const Bytes& data, kestravuna::TCompressMode mode, int reps,
                        Bytes& container) {
  using kestravuna::MemoryStream;
  using kestravuna::TZarLZ;
  Result result{};
  MemoryStream input(data);  // the copy is made outside the timing
  // container keeps the output of the last run, which BenchZarLzFile later compares with what file
  // mode writes.
  result.compressSeconds =
      Best(reps, [&] { container = RunZarLzStream(&TZarLZ::Compress, input, mode); });
  result.compressed = container.size();

  // The decompress runs read the container through a second memory stream.
  MemoryStream packed(container);
  Bytes back;
  result.decompressSeconds =
      Best(reps, [&] { back = RunZarLzStream(&TZarLZ::Decompress, packed, mode); });
  Verify(back, data, std::string("TZarLZ stream mode ") + ModeName(mode));
  return result;
}

Result BenchZarLzFile(const Bytes& data, const std::filesystem::path& corpus,
                      const std::filesystem::path& temp, kestravuna::TCompressMode mode, int reps,
                      const Bytes& streamContainer) {
  // Each run overwrites these two fixed names; they are removed only at the end, after every check
  // has passed, since a failed check exits first.
  const std::filesystem::path packedPath = temp / "codec_bench.cry";
  const std::filesystem::path backPath = temp / "codec_bench.out";
  Result result{};
  result.compressSeconds = Best(reps, [&] {
    kestravuna::TZarLZ zar;
    zar.InputFile = corpus.string();
    zar.OutputFile = packedPath.string();
    zar.CompressMode = mode;
    zar.Compress();
  });
  // Read back after the timing, so it holds the output of the last compress run.
  const Bytes container = ReadFile(packedPath);
  result.compressed = container.size();
  // File and stream mode write the same container.
  Verify(container, streamContainer,
         std::string("TZarLZ file mode ") + ModeName(mode) + " container");

  // Each run reads the container from disk and writes the whole restored corpus to backPath, so
  // file input and output are part of the measured time.
  result.decompressSeconds = Best(reps, [&] {
    kestravuna::TZarLZ zar;
    zar.InputFile = packedPath.string();
    zar.OutputFile = backPath.string();
    zar.Decompress();
  });
  Verify(ReadFile(backPath), data, std::string("TZarLZ file mode ") + ModeName(mode));
  std::filesystem::remove(packedPath);
  std::filesystem::remove(backPath);
  return result;
}

Result BenchZlib(const Bytes& data, int reps) {
  // compressBound gives the largest output zlib can produce for this input, so compress2 always
  // has enough room.
  Bytes packed(compressBound(data.size()));
  uLongf packedSize = 0;
  Result result{};
  result.compressSeconds = Best(reps, [&] {
    // compress2 reads packedSize as capacity and writes back the compressed length, so it is reset
    // before every run.
    packedSize = packed.size();
    // Level 6 is zlib's default level, the one the table names.
    if (compress2(packed.data(), &packedSize, data.data(), data.size(), 6) != Z_OK)
      Fail("zlib: compress2 failed");
  });
  result.compressed = packedSize;
  Bytes back(data.size());
  result.decompressSeconds = Best(reps, [&] {
    // backSize works the same way: capacity in, decoded length out; a result shorter than the
    // corpus fails even when uncompress returns Z_OK.
    uLongf backSize = back.size();
    if (uncompress(back.data(), &backSize, packed.data(), packedSize) != Z_OK ||
        backSize != data.size()) {
      Fail("zlib: uncompress failed");
    }
  });
  Verify(back, data, "zlib");
  return result;
}

Result BenchLz4(const Bytes& data, int reps) {
  // LZ4's simple API takes int sizes; main refuses any corpus at or above 0x7FFFFFFF bytes before
  // this runs, so the cast keeps the value.
  const int size = static_cast<int>(data.size());
  std::vector<char> packed(static_cast<std::size_t>(LZ4_compressBound(size)));
  int packedSize = 0;
  const auto* source = reinterpret_cast<const char*>(data.data());
  Result result{};
  result.compressSeconds = Best(reps, [&] {
    packedSize = LZ4_compress_default(source, packed.data(), size, static_cast<int>(packed.size()));
    // LZ4_compress_default returns 0 when it fails, so any result of zero or less ends the
    // program.
    if (packedSize <= 0) Fail("LZ4: compression failed");
  });
  result.compressed = static_cast<std::size_t>(packedSize);
  Bytes back(data.size());
  result.decompressSeconds = Best(reps, [&] {
    // LZ4_decompress_safe returns the number of bytes decoded or a negative value on error;
    // anything but the full size fails.
    if (LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(back.data()), packedSize,
                            size) != size) {
      Fail("LZ4: decompression failed");
    }
  });
  Verify(back, data, "LZ4");
  return result;
}

Result BenchZstd(const Bytes& data, int reps) {
  Bytes packed(ZSTD_compressBound(data.size()));
  std::size_t packedSize = 0;
  // Both contexts are created once and reused across runs, so their allocation stays out of the
  // timing.
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  Result result{};
  result.compressSeconds = Best(reps, [&] {
    // Level 3 is zstd's default level.
    packedSize = ZSTD_compressCCtx(cctx, packed.data(), packed.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(packedSize)) Fail("zstd: compression failed");
  });
  result.compressed = packedSize;
  Bytes back(data.size());
  result.decompressSeconds = Best(reps, [&] {
    const std::size_t n =
        ZSTD_decompressDCtx(dctx, back.data(), back.size(), packed.data(), packedSize);
    if (ZSTD_isError(n) || n != data.size()) Fail("zstd: decompression failed");
  });
  ZSTD_freeCCtx(cctx);
  ZSTD_freeDCtx(dctx);
  Verify(back, data, "zstd");
  return result;
}

// ---------------------------------------------------------------------------------------------
// Report

std::string Grouped(std::size_t value) {
  // A comma goes before each group of three digits counted from the right: 1234567 becomes
  // 1,234,567, while 999 stays as it is because no index above 0 leaves a multiple of three.
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// One goal checked after the table; ours and reference are best times, and atMost decides how
// their ratio is formed and compared with limit.
struct Target {
  std::string what;
  double ours;       // seconds
  double reference;  // seconds
  bool atMost;       // true: ours/reference time <= limit; false: speed ratio >= limit
  double limit;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) {
      // Text that is not a number gives 0 from atoi, and any value below 1 becomes 1.
      options.reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--temp" && i + 1 < argc) {
      options.temp = argv[++i];
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (options.corpus.empty() && !arg.starts_with("--")) {
      options.corpus = arg;
    } else {
      std::fprintf(stderr, "usage: codec_bench CORPUS [--reps N] [--temp DIR] [--strict]\n");
      std::exit(2);
    }
  }
  if (options.corpus.empty()) {
    std::fprintf(stderr, "usage: codec_bench CORPUS [--reps N] [--temp DIR] [--strict]\n");
    std::exit(2);
  }
  // Only when --temp is missing; temp_directory_path throws if the system offers no usable folder.
  if (options.temp.empty()) options.temp = std::filesystem::temp_directory_path();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using kestravuna::TCompressMode;
  const Options options = ParseOptions(argc, argv);
  const Bytes data = ReadFile(options.corpus);
  // Besides the container's field, the int cast in BenchLz4 and the std::int32_t size passed to
  // LzhDecode rely on this limit.
  if (data.size() >= 0x7FFFFFFF)
    Fail("the corpus must stay below 2 GiB (the container's size field)");
  const int reps = options.reps;
  std::printf("Corpus %s: %s bytes; every figure is the best of up to %d runs\n\n",
              options.corpus.string().c_str(), Grouped(data.size()).c_str(), reps);
  // Flushed so the heading appears before the progress lines that add writes to stderr.
  std::fflush(stdout);

  std::vector<Row> rows;
  // Every codec gives two rows; progress goes to stderr so that stdout holds only the report.
  const auto add = [&](const std::string& codec, const Result& r) {
    rows.push_back({codec, "compress", r.compressSeconds, r.compressed});
    rows.push_back({codec, "decompress", r.decompressSeconds, r.compressed});
    std::fprintf(stderr, "  measured %s\n", codec.c_str());
  };

  const Result lzrw = BenchLzrw1Kh(data, reps);
  add("LZRW1/KH, 32 KiB blocks", lzrw);
  const Result lzh = BenchLzh(data, reps);
  add("LZH", lzh);
  // The stream benchmarks fill these containers, and the file benchmarks compare their own output
  // with them, so the stream runs must come first.
  Bytes fastContainer, goodContainer;
  const Result fastStream = BenchZarLzStream(data, TCompressMode::Fast, reps, fastContainer);
  add("TZarLZ Fast, stream mode", fastStream);
  const Result goodStream = BenchZarLzStream(data, TCompressMode::Good, reps, goodContainer);
  add("TZarLZ Good, stream mode", goodStream);
  const Result fastFile =
      BenchZarLzFile(data, options.corpus, options.temp, TCompressMode::Fast, reps, fastContainer);
  add("TZarLZ Fast, file mode", fastFile);
  const Result goodFile =
      BenchZarLzFile(data, options.corpus, options.temp, TCompressMode::Good, reps, goodContainer);
  add("TZarLZ Good, file mode", goodFile);
  const Result zlib = BenchZlib(data, reps);
  add("zlib level 6", zlib);
  const Result lz4 = BenchLz4(data, reps);
  add("LZ4 default", lz4);
  const Result zstd = BenchZstd(data, reps);
  add("zstd level 3", zstd);

  // Speeds use decimal megabytes of the uncompressed corpus in both directions: 100,000,000 bytes
  // decompressed in 0.5 s show as 200.0 MB/s.
  const double megabytes = static_cast<double>(data.size()) / 1e6;
  std::printf("%-26s %-11s %9s %15s %7s\n", "codec", "direction", "MB/s", "compressed", "ratio");
  for (const Row& row : rows) {
    std::printf("%-26s %-11s %9.1f %15s %6.1f%%\n", row.codec.c_str(), row.direction.c_str(),
                megabytes / row.seconds, Grouped(row.compressed).c_str(),
                100.0 * static_cast<double>(row.compressed) / static_cast<double>(data.size()));
  }
  std::printf(
      "(MB/s: uncompressed megabytes per second in both directions; ratio: compressed / "
      "original)\n\n");

  // Speed targets set our codecs against a library; time targets set file-mode TZarLZ against the
  // raw codec measured above for its mode. Example: LZRW1/KH compress at 0.4 s against LZ4 at 0.1
  // s gives 0.25x, below 0.30x, so it is missed.
  const std::vector<Target> targets = {
      {"LZRW1/KH compress, speed vs LZ4", lzrw.compressSeconds, lz4.compressSeconds, false, 0.30},
      {"LZRW1/KH decompress, speed vs LZ4", lzrw.decompressSeconds, lz4.decompressSeconds, false,
       0.20},
      {"LZH encode, speed vs zlib -6", lzh.compressSeconds, zlib.compressSeconds, false, 0.40},
      {"LZH decode, speed vs zlib -6", lzh.decompressSeconds, zlib.decompressSeconds, false, 0.18},
      {"TZarLZ file Fast compress, time vs raw codec", fastFile.compressSeconds,
       lzrw.compressSeconds, true, 1.10},
      {"TZarLZ file Fast decompress, time vs raw codec", fastFile.decompressSeconds,
       lzrw.decompressSeconds, true, 1.10},
      {"TZarLZ file Good compress, time vs raw codec", goodFile.compressSeconds,
       lzh.compressSeconds, true, 1.10},
      {"TZarLZ file Good decompress, time vs raw codec", goodFile.decompressSeconds,
       lzh.decompressSeconds, true, 1.10},
  };
  int missed = 0;
  std::printf("%-48s %8s %8s   %s\n", "target", "ratio", "target", "result");
  for (const Target& t : targets) {
    // Speed ratio = reference time / our time; time ratio = our time / reference time.
    const double ratio = t.atMost ? t.ours / t.reference : t.reference / t.ours;
    // A time target is met at or below its limit, so 1.05x meets 1.10x; a speed target is met at
    // or above its limit.
    const bool met = t.atMost ? ratio <= t.limit : ratio >= t.limit;
    missed += met ? 0 : 1;
    std::printf("%-48s %7.2fx %s%5.2fx   %s\n", t.what.c_str(), ratio,
                t.atMost ? "<=" : ">=", t.limit, met ? "met" : "MISSED");
  }
  std::printf("\nEvery round trip above was verified byte for byte.\n");
  // Without --strict, missed targets still return 0; a failed round trip has already exited with
  // 1.
  return options.strict && missed > 0 ? 3 : 0;
}
