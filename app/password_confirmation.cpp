#include "app/password_confirmation.h"

#include <optional>

#include "protect/folder_protector.h"
#include "protect/user_settings.h"

namespace kestravuna::app {

namespace {

// A typed password taken from a field, overwritten when it goes, also when a call on the way
// raises an error.
class TypedText {
 public:
  TypedText(PasswordDialogView& dialog, PasswordField field, bool clear)
      : text_(dialog.TakeText(field, clear)) {}
  ~TypedText() { WipeTypedPassword(text_); }
  TypedText(const TypedText&) = delete;
  TypedText& operator=(const TypedText&) = delete;

  std::string_view View() const noexcept { return text_; }
  void Wipe() noexcept { WipeTypedPassword(text_); }

 private:
  std::string text_;
};

}  // namespace

void ConfirmSetPassword(PasswordDialogView& dialog, bool encrypt,
                        const std::function<void(std::string_view typed, bool encrypt)>& protect) {
  RememberEncryption(encrypt);
  TypedText typed(dialog, PasswordField::Password, encrypt);
  std::optional<MessageBox> refusal;
  {
    const TypedText repeated(dialog, PasswordField::Repeated, encrypt);
    refusal = RefusalOfTypedPassword(typed.View(), repeated.View(), encrypt);
  }
  if (refusal) {
    typed.Wipe();  // before the box, which waits for the user
    return dialog.Refuse(*refusal);
  }
  dialog.Close();
  protect(typed.View(), encrypt);
}

void ConfirmEnterPassword(PasswordDialogView& dialog,
                          const std::function<void(std::string_view typed)>& restore) {
  dialog.Close();
  const TypedText typed(dialog, PasswordField::Password, false);
  restore(typed.View());
}

}  // namespace kestravuna::app
