// What the password dialogs' OK does, without a window: a recording dialog writes down each call
// in its order, and the run it would start.
#include "app/password_confirmation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protect/message_boxes.h"
#include "protect/user_settings.h"
#include "test_support/environment.h"
#include "test_support/temp_folder.h"

namespace kestravuna::app {
namespace {

class RecordingDialog : public PasswordDialogView {
 public:
  RecordingDialog(std::string password, std::string repeated)
      : password_(std::move(password)), repeated_(std::move(repeated)) {}

  std::string TakeText(PasswordField field, bool clear) override {
    const bool repeated = field == PasswordField::Repeated;
    calls.push_back(std::string("take ") + (repeated ? "repeated" : "password") +
                    (clear ? " and clear" : ""));
    std::string& text = repeated ? repeated_ : password_;
    std::string taken = text;
    if (clear) text.clear();
    return taken;
  }
  void Refuse(const MessageBox& refusal) override {
    calls.push_back("refuse: " + refusal.caption);
    rememberedAtEnd = RememberedEncryption();
  }
  void Close() override { calls.push_back("close"); }

  std::vector<std::string> calls;
  bool rememberedAtEnd = false;

 private:
  std::string password_;
  std::string repeated_;
};

class PasswordConfirmationTest : public testing::Test {
 protected:
  test_support::TempFolder home;
  test_support::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path().string()};
  test_support::ScopedEnvironment appDataVariable{"APPDATA", home.path().string()};
};

TEST_F(PasswordConfirmationTest, SetPasswordRemembersTheBoxThenRefusesOrProtects) {
  struct Case {
    bool encrypt;
    std::string typed, repeated;
    std::vector<std::string> calls;
  };
  const std::string refuseEmpty = "refuse: " + EncryptionNeedsPasswordBox().caption;
  const std::string refuseDiffer = "refuse: " + PasswordsDifferBox().caption;
  const std::vector<Case> cases = {
      // The legacy container takes the field alone, which keeps its text; the empty field's note
      // is the protect's own.
      {false, "Geheim", "", {"take password", "take repeated", "close", "protect Geheim"}},
      {false, "", "", {"take password", "take repeated", "close", "protect "}},
      {false, "Geheim", "anders", {"take password", "take repeated", "close", "protect Geheim"}},
      // Encrypted: both fields emptied, and a refusal keeps the dialog open.
      {true,
       "Geheim",
       "Geheim",
       {"take password and clear", "take repeated and clear", "close", "protect Geheim encrypted"}},
      {true,
       "Geheim",
       "Geheim!",
       {"take password and clear", "take repeated and clear", refuseDiffer}},
      {true, "", "", {"take password and clear", "take repeated and clear", refuseEmpty}},
  };
  for (const Case& each : cases) {
    RememberEncryption(!each.encrypt);  // as the last OK left it
    RecordingDialog dialog(each.typed, each.repeated);
    ConfirmSetPassword(dialog, each.encrypt, [&](std::string_view typed, bool encrypt) {
      dialog.calls.push_back("protect " + std::string(typed) + (encrypt ? " encrypted" : ""));
      dialog.rememberedAtEnd = RememberedEncryption();
    });
    EXPECT_EQ(dialog.calls, each.calls) << each.typed << "/" << each.repeated;
    // Kept before the protect runs or the refusal shows, whichever it is.
    EXPECT_EQ(dialog.rememberedAtEnd, each.encrypt) << each.typed << "/" << each.repeated;
    EXPECT_EQ(RememberedEncryption(), each.encrypt);
  }
}

TEST_F(PasswordConfirmationTest, EnterPasswordClosesAndRestoresKeepingTheField) {
  for (const std::string typed : {"Geheim", ""}) {
    RecordingDialog dialog(typed, "");
    ConfirmEnterPassword(dialog, [&](std::string_view password) {
      dialog.calls.push_back("restore " + std::string(password));
    });
    EXPECT_EQ(dialog.calls,
              (std::vector<std::string>{"close", "take password", "restore " + typed}));
  }
}

// A run that raises its error still leaves no copy of the password behind: the error goes on to
// the caller, the remembered box stays as chosen.
TEST_F(PasswordConfirmationTest, AnErrorOfTheRunGoesOnToTheCaller) {
  RecordingDialog dialog("Geheim", "");
  EXPECT_THROW(ConfirmSetPassword(dialog, false,
                                  [](std::string_view, bool) { throw std::runtime_error("voll"); }),
               std::runtime_error);
  EXPECT_FALSE(RememberedEncryption());
}

}  // namespace
}  // namespace kestravuna::app
