// What the two password dialogs do on OK, the same in every front end: the set-password dialog
// keeps its check box for the next start and then refuses what was typed or protects with it;
// the enter-password dialog restores with it. A front end's dialog only reads and clears its
// fields, shows a refusal, hides itself and starts the main window's run.
//
// Every copy of a typed password made here is overwritten (WipeTypedPassword) before the call
// returns, however it returns; a front end overwrites the copies its toolkit made on the way.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "protect/message_boxes.h"

namespace kestravuna::app {

enum class PasswordField {
  Password,  // the field both dialogs have
  Repeated,  // the set-password dialog's second field, for an encrypted protect
};

class PasswordDialogView {
 public:
  virtual ~PasswordDialogView() = default;

  // The field's text in UTF-8; `clear` empties the field, so that nobody who opens the dialog
  // later reads what was typed. A dialog without the field gives an empty text.
  virtual std::string TakeText(PasswordField field, bool clear) = 0;
  // Shows `refusal`; the dialog stays open for another try, the focus in its password field.
  virtual void Refuse(const MessageBox& refusal) = 0;
  // Hides the dialog before its run starts.
  virtual void Close() = 0;
};

// The set-password dialog's OK with its check box `encrypt`:
// 1. the box's state is kept for the next start (RememberEncryption), whatever follows;
// 2. both fields are read, and emptied when the contents are to be encrypted (an encrypted
//    folder is lost for good to whoever learns its password);
// 3. what was typed is refused with the box that says why (RefusalOfTypedPassword), or the
//    dialog closes and `protect` runs the protect with it.
void ConfirmSetPassword(PasswordDialogView& dialog, bool encrypt,
                        const std::function<void(std::string_view typed, bool encrypt)>& protect);

// The enter-password dialog's OK: the dialog closes, its field keeps its text, and `restore`
// runs the restore with it.
void ConfirmEnterPassword(PasswordDialogView& dialog,
                          const std::function<void(std::string_view typed)>& restore);

}  // namespace kestravuna::app
