// compress, decompress, advise: the compressor component on two files, as the window program
// uses it, with the command's own progress line.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_support.h"
#include "cli/console.h"
#include "cli/file_arguments.h"
#include "cli/run_report.h"
#include "compress/zarlz.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace kestravuna::cli {
namespace {

std::int64_t SizeOf(const std::string& file) {
  return platform::File::OpenRead(platform::PathFromUtf8(file)).Size();
}

// Runs `operation` of `zarlz` from `in` to `out` (either may be "-") with a progress line over
// the source's bytes; the captions of the hidden component, which only the advice of mode auto
// reports, become notes with --verbose.
int RunOnFiles(TZarLZ& zarlz, std::int64_t (TZarLZ::*operation)(), std::string_view verb,
               const std::string& inArgument, const std::string& outArgument) {
  const InputFileArgument inFile(inArgument);
  const OutputFileArgument outFile(outArgument);
  const std::string in = platform::Utf8Of(inFile.Path());
  const std::string out = platform::Utf8Of(outFile.Path());
  RunReport report;
  zarlz.InputFile = in;
  zarlz.OutputFile = out;
  zarlz.SetProgressObserver([&report](std::int64_t read, std::int64_t) { report.SetDone(read); });
  zarlz.SetStatusSink([&report](std::string_view caption) {
    if (CurrentVerbosity() == Verbosity::Verbose) report.Note(caption);
  });
  try {
    report.SetTotal(SizeOf(in));
  } catch (const std::exception&) {
    // The component's own error names the source that cannot be read.
  }
  report.SetItem(inArgument);
  (zarlz.*operation)();
  outFile.Deliver();
  report.Finish(report.ResultLine(verb, 1, SizeOf(in), SizeOf(out)));
  return kExitSuccess;
}

int RunCompress(std::span<const std::string> args) {
  TCompressMode mode = TCompressMode::Good;
  const std::vector<std::string> paths =
      Operands(args, [&mode](std::span<const std::string> options, std::size_t& i) {
        const auto chosen = ModeOption(options, i);
        if (chosen) mode = *chosen;
        return chosen.has_value();
      });
  ExpectCount(paths, 2, "Erwartet werden QUELLE und ZIEL.");
  TZarLZ zarlz;
  zarlz.CompressMode = mode;
  return RunOnFiles(zarlz, &TZarLZ::Compress, "Komprimiert", paths[0], paths[1]);
}

int RunDecompress(std::span<const std::string> args) {
  const std::vector<std::string> paths = Operands(args);
  ExpectCount(paths, 2, "Erwartet werden CONTAINER und ZIEL.");
  TZarLZ zarlz;
  return RunOnFiles(zarlz, &TZarLZ::Decompress, "Dekomprimiert", paths[0], paths[1]);
}

// The recommendation goes to standard output for scripts: the mode, then the reason.
int RunAdvise(std::span<const std::string> args) {
  const std::vector<std::string> paths = Operands(args);
  ExpectCount(paths, 1, "Erwartet wird eine Datei.");
  const InputFileArgument file(paths[0]);
  TZarLZ zarlz;
  zarlz.InputFile = platform::Utf8Of(file.Path());
  const TCompressMode mode = zarlz.Advise();
  WriteText(stdout, std::string(mode == TCompressMode::Fast ? "fast" : "good") + "\n" +
                        zarlz.Caption() + "\n");
  return kExitSuccess;
}

constexpr Command kCommands[] = {
    {"compress", "[--mode good|fast|auto] QUELLE ZIEL", "Komprimiert QUELLE in den Container ZIEL.",
     "  --mode good   LZH (Vorgabe)\n"
     "  --mode fast   LZRW1/KH\n"
     "  --mode auto   nach Empfehlung für QUELLE (wie advise)\n"
     "ZIEL wird angelegt oder ersetzt; nach einem Fehler bleibt kein ZIEL zurück.\n"
     "\"-\" steht für die Standardeingabe (QUELLE) oder die Standardausgabe (ZIEL).",
     RunCompress},
    {"decompress", "CONTAINER ZIEL", "Dekomprimiert CONTAINER nach ZIEL.",
     "Das Verfahren steht im Container. ZIEL wird angelegt oder ersetzt; nach einem\n"
     "Fehler bleibt kein ZIEL zurück. \"-\" steht für die Standardeingabe (CONTAINER)\n"
     "oder die Standardausgabe (ZIEL).",
     RunDecompress},
    {"advise", "DATEI", "Empfiehlt good oder fast für DATEI anhand zweier Stichproben.",
     "Schreibt die Empfehlung (good oder fast) und ihre Begründung auf die Standardausgabe.\n"
     "\"-\" steht für die Standardeingabe.",
     RunAdvise},
};

}  // namespace

std::span<const Command> CompressCommands() { return kCommands; }

}  // namespace kestravuna::cli
