// The program's message boxes as the system draws them, and what the quit gate (app/quit_gate.h)
// does with them: an exception that ends a handler is shown in the general error box, never
// passed on into the window system (which could not carry it through its own frames).
#pragma once

#include <functional>

#include "app/quit_gate.h"
#include "protect/message_boxes.h"

namespace kestravuna::app::win32 {

// Shows `box` with an OK button and returns when it is closed. An application box is modal to
// every window of the program; a box without owner leaves them usable meanwhile.
void ShowBox(const MessageBox& box);
// Tests answer the boxes themselves: while `answer` is set, ShowBox and Ask hand it the box
// instead of showing it (Ask takes its result).
void AnswerBoxesWith(std::function<bool(const MessageBox&)> answer);
// Asks `question` with "&Ja" (Enter) and "&Nein" (Escape), whatever the system's language;
// true for "&Ja".
bool Ask(const MessageBox& question);

// What the window set's quit gate does with this front end: the general error box, and the quit
// message that ends the message loop.
QuitGate::FrontEnd GateFrontEnd();

}  // namespace kestravuna::app::win32
