#pragma once
// The dialogs the menu commands open. Each runs modally over the main window and returns when
// it has been closed; protocol events keep being handled meanwhile. The dialogs layer
// implements it (logic in src/dialogs, windows in src/qt).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/input_line.h"

namespace zuvek {

// A refused server certificate the user may decide to trust.
struct CertificateTrustQuestion {
  std::u16string server;                // "irc.example.org:6697"
  std::u16string reason;                // "self-signed", "unknown authority", "expired"
  std::vector<std::u16string> details;  // subject, issuer, validity, fingerprint: plain text
};

class DialogsPort {
 public:
  virtual ~DialogsPort() = default;

  // The Preferences sheet; its pages change the settings record directly when confirmed.
  // True when the user confirmed it.
  virtual bool ShowPreferences() = 0;

  // The users list with these prefixed nicknames, in this order; `away` tells which of them
  // are away (shown greyed). Its actions reach the main window as
  // MainWindow::OnNickActionRequest while it is open.
  virtual void ShowUsersList(const std::vector<std::u16string>& names,
                             const std::vector<bool>& away) = 0;

  // The macros list; "Paste" inserts the chosen macro into `target`.
  virtual void ShowMacros(InputLine& target) = 0;
  // "Add to Macros": adds the text to the macros list and saves it.
  virtual void AddToMacros(std::u16string_view text) = 0;

  // The colour picker; its codes are inserted into `target` as undoable edits.
  virtual void ShowColourPicker(InputLine& target) = 0;

  virtual void ShowAbout() = 0;
  virtual void ShowTraffic() = 0;

  // Asks whether to trust the certificate for that server. True when the user chose "Trust
  // this certificate for host:port"; every other way of closing the dialog says no.
  virtual bool AskTrustCertificate(const CertificateTrustQuestion& question) = 0;

  // The help page at `path` in a window of the program's own, read-only; "Done" closes it.
  virtual void ShowHelp(std::u16string_view path) = 0;

  // The first start's page (nickname, network, channel). Connect saves the choice as the
  // selected slot and gives the channel to join ("" for none); "Later" and Escape give nothing
  // and change nothing.
  virtual std::optional<std::u16string> ShowStartPage() = 0;

  // A yes/no question over the main window; true for "Yes". Closing it otherwise (Escape) is
  // "No".
  virtual bool AskYesNo(std::u16string_view question) = 0;
};

}  // namespace zuvek
