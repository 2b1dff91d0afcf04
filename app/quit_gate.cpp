#include "app/quit_gate.h"

#include <exception>
#include <utility>

#include "protect/protect_error.h"

namespace kestravuna::app {

QuitGate::QuitGate(FrontEnd frontEnd) : frontEnd_(std::move(frontEnd)) {}

void QuitGate::Run(const std::function<void()>& work) {
  ++running_;
  try {
    work();
  } catch (const EProtectError& error) {
    // A run that a stop signal ended needs no box: the program ends right after it.
    if (error.Fault() != ProtectFault::Stopped) frontEnd_.showError(GeneralErrorBox(error.what()));
  } catch (const std::exception& error) {
    frontEnd_.showError(GeneralErrorBox(error.what()));
  } catch (...) {
    frontEnd_.showError(GeneralErrorBox("Unbekannter Fehler"));
  }
  --running_;
  EndIfDue();
}

void QuitGate::RequestQuit() {
  quitRequested_ = true;
  EndIfDue();
}

void QuitGate::EndIfDue() {
  if (running_ != 0 || !quitRequested_) return;
  quitRequested_ = false;
  frontEnd_.endProgram();
}

}  // namespace kestravuna::app
