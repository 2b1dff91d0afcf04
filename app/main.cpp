// kestravuna: the window program. `kestravuna FOLDER` starts with FOLDER chosen; without one it
// starts in the folder it was started in (see app/start_folder.h).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/qt/designed_widgets.h"
#include "app/qt/pictures.h"
#include "app/qt/window_set.h"
#include "app/start_folder.h"
#include "platform/process.h"

namespace {

constexpr std::string_view kHelp =
    "Aufruf: kestravuna [ORDNER]\n"
    "Öffnet das Fenster von Kestravuna mit ORDNER als gewähltem Ordner, ohne ORDNER mit dem\n"
    "Ordner, in dem es gestartet wurde (mit dem Dokumentenordner, wenn das der Ordner des\n"
    "Programms, das Stammverzeichnis eines Laufwerks oder ein Systemordner ist).\n"
    "\n"
    "  -h, --help      diese Hilfe ausgeben\n"
    "  -V, --version   die Version ausgeben\n"
    "\n"
    "Ohne Anzeige, in Skripten und auf der Kommandozeile arbeitet kestravuna-cli.\n";

// The user's documents folder where it exists, else the home folder.
std::filesystem::path DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString folder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
  return folder.toLocal8Bit().toStdString();
}

bool HasDisplay() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("QT_QPA_PLATFORM") != nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  kestravuna::platform::PrepareProcess();
  // Asked for before a window is made: they answer without a display, too.
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "-h" || option == "--help") {
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (option == "-V" || option == "--version") {
      std::fputs("kestravuna " KESTRAVUNA_VERSION "\n", stdout);
      return 0;
    }
  }
  if (!HasDisplay()) {
    std::fputs(
        "kestravuna: Keine Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt). "
        "Ohne Anzeige arbeitet kestravuna-cli.\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);  // takes the toolkit's own options out of argv
  // What is left: at most one folder, which may follow "--" when its name begins with "-".
  int first = 1;
  if (first < argc && std::string_view(argv[first]) == "--") ++first;
  if (argc - first > 1 || (argc - first == 1 && first == 1 && argv[1][0] == '-')) {
    std::fprintf(stderr, "kestravuna: unbekannte Argumente; siehe kestravuna --help.\n");
    return 2;
  }
  QApplication::setApplicationName("Kestravuna");
  QApplication::setDesktopFileName("org.example.Kestravuna");
  QApplication::setQuitOnLastWindowClosed(false);  // the quit question alone ends the program
  QApplication::setWindowIcon(QIcon(kestravuna::app::DrawPicture(kestravuna::app::Picture::Logo)));
  kestravuna::app::LoadDesignedFonts();
  // A folder on the command line (a file manager's "Open with") is chosen as if picked in the
  // tree: it becomes the working directory before the main window presents it. Without one
  // the program starts where it was started, unless that is no folder to protect.
  const std::filesystem::path startFolder =
      argc - first == 1 ? std::filesystem::path(std::string(argv[first]))
                        : kestravuna::app::StartFolder(
                              kestravuna::app::ThisSystemsStartPlaces(DocumentsFolder()));
  kestravuna::app::WindowSet windows(startFolder);
  // Ctrl-C in the terminal the program was started from, SIGTERM and SIGHUP (the session
  // ending) end it as the quit question does: a run under way first stops at its next safe
  // point, with the folder as it was, or finishes when it has begun to delete or place files.
  kestravuna::platform::CatchStopSignals();
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&] {
    if (kestravuna::platform::StopSignal() == 0) return;
    stopWatch.stop();
    windows.handlers.RequestQuit();
  });
  windows.Start();
  // Watched from the main loop on: an end asked for before it runs (during the splash window)
  // would be lost.
  constexpr int kStopWatchIntervalMs = 100;
  stopWatch.start(kStopWatchIntervalMs);
  return QApplication::exec();
}
