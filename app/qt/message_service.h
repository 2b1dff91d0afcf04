// Every message box of the window program goes through here: the boxes of the core
// (protect/message_boxes.h), the general error box and the quit question. Tests give the
// answers instead of a user ("next answer"), so no test ever waits on a modal box.
#pragma once

#include <functional>

#include "app/quit_gate.h"
#include "protect/message_boxes.h"

class QWidget;

namespace kestravuna::app {

class MessageService {
 public:
  // Shows `box` with an OK button and returns when it is closed. Application boxes are modal
  // to every window of the program; ownerless ones belong to no window.
  static void Show(const MessageBox& box);
  // Asks `question` with "&Ja" (Enter) and "&Nein" (Escape); true for "&Ja".
  static bool Ask(const MessageBox& question);

  // Test seam: while set, no box is shown; each is handed to `answer`, whose result is the
  // answer to a question (and is ignored for a box with an OK button).
  using Responder = std::function<bool(const MessageBox&)>;
  static void AnswerWith(Responder answer);
};

// What the window set's quit gate does with this front end: the general error box through the
// service, and the end of the application's message loop.
QuitGate::FrontEnd GateFrontEnd();

}  // namespace kestravuna::app
