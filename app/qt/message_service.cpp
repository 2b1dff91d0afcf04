/*
 * Turns the core's message-box descriptions into Qt boxes, or hands them to a test responder while
 * one is set. Show and Ask both fill a QMessageBox through Prepare and block in Run until it
 * closes; Ask then reads which button was clicked. The responder is state shared by every call,
 * set through AnswerWith and checked before any box is built. GateFrontEnd gives the quit gate its
 * error box and the end of the event loop.
 */
#include "app/qt/message_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace kestravuna::app {

namespace {

// Empty until AnswerWith sets it; an empty std::function tests false, so real boxes are shown.
MessageService::Responder testResponder;

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Question:
      return QMessageBox::Question;
  }
  // Reached only for a value outside the three handled enumerators.
  return QMessageBox::NoIcon;
}

void Prepare(QMessageBox& box, const MessageBox& design) {
  box.setIcon(IconOf(design.icon));
  box.setWindowTitle(QString::fromStdString(design.caption));
  box.setText(QString::fromStdString(design.text));
}

// Returns when the box is closed. An application box is modal to every window; an ownerless
// one leaves the other windows usable while the handler that shows it waits.
void Run(QMessageBox& box, BoxOwner owner) {
  if (owner == BoxOwner::Application) {
    box.exec();
    return;
  }
  // A local loop blocks this call until the box finishes, without making the box modal to any
  // window.
  QEventLoop untilClosed;
  QObject::connect(&box, &QMessageBox::finished, &untilClosed, &QEventLoop::quit);
  box.show();
  untilClosed.exec();
}

}  // namespace

void MessageService::Show(const MessageBox& box) {
  if (testResponder) {
    testResponder(box);
    return;
  }
  QMessageBox shown;
  Prepare(shown, box);
  shown.setStandardButtons(QMessageBox::Ok);
  Run(shown, box.owner);
}

bool MessageService::Ask(const MessageBox& question) {
  if (testResponder) return testResponder(question);
  QMessageBox shown;
  Prepare(shown, question);
  QPushButton* yes = shown.addButton("&Ja", QMessageBox::YesRole);
  QPushButton* no = shown.addButton("&Nein", QMessageBox::NoRole);
  shown.setDefaultButton(yes);
  shown.setEscapeButton(no);
  Run(shown, question.owner);
  // Any close other than a click on "&Ja" counts as no.
  return shown.clickedButton() == yes;
}

void MessageService::AnswerWith(Responder answer) { testResponder = std::move(answer); }

QuitGate::FrontEnd GateFrontEnd() {
  return {.showError = [](const MessageBox& box) { MessageService::Show(box); },
          .endProgram = [] { QCoreApplication::exit(0); }};
}

}  // namespace kestravuna::app
