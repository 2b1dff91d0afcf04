/*
 * Builds each of the program's message boxes as a plain value of icon, owner, caption and text,
 * which a front end hands to FolderView::ShowMessage. Two of the boxes take a caller's list and
 * append it to a fixed lead text. The general error box passes its message through
 * platform::ErrorBoxText.
 */
#include "protect/message_boxes.h"

#include "platform/io_error.h"

namespace kestravuna {

// The box is owned by the application, so it is modal to every window of the program; the password
// boxes below belong to no window.
MessageBox RootFolderRefusedBox() {
  return {BoxIcon::Error, BoxOwner::Application, "Verbotener Zugriff",
          "Das Hauptverzeichnis der ersten Festplatte darf nicht verschlüsselt werden !"};
}

MessageBox DriveUnreachableBox() {
  return {BoxIcon::Error, BoxOwner::Application, "Fehler beim Laufwerkswechsel",
          "Auf das Laufwerk kann nicht zugegriffen werden."};
}

MessageBox WrongPasswordBox() {
  return {BoxIcon::Error, BoxOwner::None, "Falsches Passwort !",
          "Sie haben keine Berechtigung zu dieser Aktion !"};
}

// Only the caption is fixed here; platform::ErrorBoxText builds the text from the message the
// caller passes.
MessageBox GeneralErrorBox(std::string_view message) {
  return {BoxIcon::Error, BoxOwner::Application, "Kestravuna", platform::ErrorBoxText(message)};
}

MessageBox EmptyPasswordBox() {
  return {BoxIcon::Information, BoxOwner::None, "Sicherheitshinweis",
          "Sie haben kein Passwort festgelegt. Das Verzeichnis wird ohne Passwort verschlüsselt!"};
}

MessageBox EncryptionNeedsPasswordBox() {
  return {BoxIcon::Information, BoxOwner::None, "Kein Passwort",
          "Um den Inhalt zu verschlüsseln, legen Sie bitte ein Passwort fest. Es wurde nichts "
          "verändert."};
}

MessageBox PasswordsDifferBox() {
  return {BoxIcon::Information, BoxOwner::None, "Passwörter verschieden",
          "Die beiden Eingaben des Passworts stimmen nicht überein. Bitte geben Sie es noch "
          "einmal ein. Es wurde nichts verändert."};
}

// The box value carries only the question icon and the text; the front end supplies the yes and no
// buttons.
MessageBox QuitQuestionBox() {
  return {BoxIcon::Question, BoxOwner::Application, "Bestätigen",
          "Wollen Sie Kestravuna wirklich beenden ?"};
}

// The list is appended right after the colon with no separator, so the list's own formatting
// decides how the names are laid out under the lead text.
MessageBox KeptFilesBox(std::string_view list) {
  return {BoxIcon::Information, BoxOwner::None, "Geänderte Dateien behalten",
          "Diese Dateien wurden geändert, nachdem der Ordner in CHIFF.CRY gepackt wurde, und "
          "bleiben, wie sie sind. Die Fassung aus CHIFF.CRY liegt jeweils daneben:" +
              std::string(list)};
}

// Built the same way as KeptFilesBox: the list follows the colon with nothing added between them.
MessageBox RenamedFilesBox(std::string_view list) {
  return {BoxIcon::Information, BoxOwner::None, "Unter anderem Namen wiederhergestellt",
          "Diese Namen kann der Ordner nicht so aufnehmen, wie sie in CHIFF.CRY stehen (ein "
          "verbotenes Zeichen, ein reservierter Name oder ein Name, der sich von einem anderen "
          "nur in Groß- und Kleinschreibung unterscheidet). Die Dateien liegen jeweils unter "
          "dem Namen dahinter:" +
              std::string(list)};
}

}  // namespace kestravuna
