// The quit gate as a table of cases. Each case is a script of what happens, one character a
// step: "[" a handler begins, "]" it returns, "q" the quit question is answered "&Ja" (or a
// signal asks the program to end), "!" the handler is ended by an error, "s" its run is stopped
// because a signal asked the program to end. What the gate did is written into the script where it
// did it: "B" the general error box, "E" the program's end (inside the handler whose return ended
// it, before its "]").
#include "app/quit_gate.h"

#include <gtest/gtest.h>

#include "protect/protect_error.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestravuna::app {
namespace {

class Script {
 public:
  explicit Script(std::string_view steps) : steps_(steps) {}

  std::string Play() {
    PlayHandler();
    return log_;
  }

  QuitGate gate{{.showError = [this](const MessageBox&) { log_ += 'B'; },
                 .endProgram = [this] { log_ += 'E'; }}};

 private:
  // Plays the steps up to the "]" that ends the current handler (or to the end).
  void PlayHandler() {
    while (at_ < steps_.size()) {
      const char step = steps_[at_++];
      switch (step) {
        case '[':
          log_ += '[';
          gate.Run([this] { PlayHandler(); });
          log_ += ']';
          break;
        case ']':
          return;
        case 'q':
          log_ += 'q';
          gate.RequestQuit();
          break;
        case '!':
          log_ += '!';
          SkipRestOfHandler();
          throw std::runtime_error("Fehler");
        case 's':
          log_ += 's';
          SkipRestOfHandler();
          throw EProtectError(ProtectFault::Stopped);
        default:
          FAIL() << "unknown step " << step;
      }
    }
  }

  void SkipRestOfHandler() {
    for (int depth = 0; at_ < steps_.size(); ++at_) {
      if (steps_[at_] == '[') ++depth;
      if (steps_[at_] == ']' && depth-- == 0) {
        ++at_;
        return;
      }
    }
  }

  std::string_view steps_;
  std::size_t at_ = 0;
  std::string log_;
};

TEST(QuitGateTest, AQuitTakesEffectOnceNoHandlerRuns) {
  struct Case {
    std::string_view steps;
    std::string_view done;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"[]", "[]"},
      {"q", "qE"},              // no handler runs: at once
      {"[q]", "[qE]"},          // when the handler that asked returns
      {"[[q]]", "[[q]E]"},      // when the outermost handler returns
      {"[[q][]]", "[[q][]E]"},  // a handler begun meanwhile does not end it
      {"[[][q]]", "[[][q]E]"},  //
      {"[q][]", "[qE][]"},      // once
      {"[q]q", "[qE]qE"},       // a later quit is asked for afresh
      {"[q][q]", "[qE][qE]"},   //
      {"[!]", "[!B]"},          // an error: its box, and the program goes on
      {"[[!]]", "[[!B]]"},      //
      {"[q!]", "[q!BE]"},       // the box first, then the end
      {"[[!]q]", "[[!B]qE]"},   //
      {"[[q]!]", "[[q]!BE]"},   //
      {"[[q!]]", "[[q!B]E]"},   //
      {"[s]", "[s]"},           // a run stopped by a signal: no box
      {"[qs]", "[qsE]"},        // the signal's quit ends the program right after it
      {"[[qs]]", "[[qs]E]"},    //
  };
  for (const Case& each : cases) {
    Script script(each.steps);
    EXPECT_EQ(script.Play(), each.done) << each.steps;
    EXPECT_EQ(script.gate.RunningHandlers(), 0) << each.steps;
    EXPECT_FALSE(script.gate.QuitPending()) << each.steps;
  }
}

TEST(QuitGateTest, CountsTheRunningHandlersAndKeepsAQuitPendingMeanwhile) {
  Script script("");
  QuitGate& gate = script.gate;
  gate.Run([&] {
    EXPECT_EQ(gate.RunningHandlers(), 1);
    gate.Run([&] {
      EXPECT_EQ(gate.RunningHandlers(), 2);
      gate.RequestQuit();
      EXPECT_TRUE(gate.QuitPending());
    });
    EXPECT_EQ(gate.RunningHandlers(), 1);
    EXPECT_TRUE(gate.QuitPending());
  });
  EXPECT_EQ(gate.RunningHandlers(), 0);
  EXPECT_FALSE(gate.QuitPending());
}

TEST(QuitGateTest, TheErrorBoxShowsTheErrorsMessage) {
  std::vector<MessageBox> shown;
  QuitGate gate(
      {.showError = [&](const MessageBox& box) { shown.push_back(box); }, .endProgram = [] {}});
  gate.Run([] { throw std::runtime_error("Datei nicht gefunden"); });
  gate.Run([] { throw 7; });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, GeneralErrorBox("Datei nicht gefunden").text);
  EXPECT_EQ(shown[0].caption, "Kestravuna");
  EXPECT_EQ(shown[1].text, GeneralErrorBox("Unbekannter Fehler").text);
}

TEST(QuitGateTest, TheProgramEndCanBeReplaced) {
  int frontEndEnds = 0;
  int replacedEnds = 0;
  QuitGate gate({.showError = [](const MessageBox&) {}, .endProgram = [&] { ++frontEndEnds; }});
  gate.SetProgramEnd([&] { ++replacedEnds; });
  gate.Run([&] { gate.RequestQuit(); });
  EXPECT_EQ(frontEndEnds, 0);
  EXPECT_EQ(replacedEnds, 1);
}

}  // namespace
}  // namespace kestravuna::app
