// The rule every front end keeps for its event handlers and for the program's end, written once.
//
// - Every event handler of the window set runs through Run. An exception that ends one is shown
//   in the general error box, so the window system's event loop never sees one; the program
//   goes on. A run stopped because a signal asked the program to end shows none.
// - Handlers nest: a run pumps messages, and a click meanwhile runs a handler inside it. The gate
//   counts the handlers that are running.
// - The quit question answered "&Ja" (RequestQuit) ends the program once no handler runs any
//   more: at once when none runs, else when the outermost one returns. A run in progress goes on
//   to its end first, with every box it still shows; ending earlier would cut them off.
// - Ending the program is the front end's: it ends its message loop (Qt: the application's
//   loop; Win32: the quit message), and a loop that a running handler pumps leaves that end to
//   the outermost loop. A requested end happens once; a later quit is asked for afresh.
//
// One gate belongs to the window set; nothing of it is global.
#pragma once

#include <functional>

#include "protect/message_boxes.h"

namespace kestravuna::app {

class QuitGate {
 public:
  // What the gate needs of a front end.
  struct FrontEnd {
    std::function<void(const MessageBox&)> showError;  // shows the box, returns when it closes
    std::function<void()> endProgram;                  // ends the message loop
  };

  explicit QuitGate(FrontEnd frontEnd);
  QuitGate(const QuitGate&) = delete;
  QuitGate& operator=(const QuitGate&) = delete;

  // Runs one event handler's work (see the rules above).
  void Run(const std::function<void()>& work);
  // The user has confirmed the quit question.
  void RequestQuit();

  int RunningHandlers() const noexcept { return running_; }
  bool QuitPending() const noexcept { return quitRequested_; }
  // Test seam: what ending the program does instead of the front end's own end.
  void SetProgramEnd(std::function<void()> end) { frontEnd_.endProgram = std::move(end); }

 private:
  void EndIfDue();

  FrontEnd frontEnd_;
  int running_ = 0;
  bool quitRequested_ = false;
};

}  // namespace kestravuna::app
