#pragma once
// Dialogs that record how they were opened; the Preferences sheet runs a test's edits.
#include <functional>
#include <string>
#include <vector>

#include "ports/dialogs_port.h"

namespace zuvek::test {

class FakeDialogs final : public DialogsPort {
 public:
  bool ShowPreferences() override {
    ++preferencesShown;
    if (onPreferences) onPreferences();
    return confirmPreferences;
  }
  void ShowUsersList(const std::vector<std::u16string>& names,
                     const std::vector<bool>& away) override {
    usersLists.push_back(names);
    usersAway.push_back(away);
  }
  void ShowMacros(InputLine& target) override { macrosTargets.push_back(&target); }
  void AddToMacros(std::u16string_view text) override { addedMacros.emplace_back(text); }
  void ShowColourPicker(InputLine& target) override { colourTargets.push_back(&target); }
  void ShowAbout() override { ++aboutShown; }
  void ShowTraffic() override { ++trafficShown; }
  void ShowHelp(std::u16string_view path) override { helpPages.emplace_back(path); }
  std::optional<std::u16string> ShowStartPage() override {
    ++startPagesShown;
    return startPageChannel;
  }
  bool AskYesNo(std::u16string_view question) override {
    questions.emplace_back(question);
    if (onQuestion) onQuestion();
    return answerYes;
  }
  bool AskTrustCertificate(const CertificateTrustQuestion& question) override {
    trustQuestions.push_back(question);
    return trustCertificate;
  }

  // Runs while the sheet is "open": the test's changes to the settings.
  std::function<void()> onPreferences;
  bool confirmPreferences = true;
  // Runs while a question is open.
  std::function<void()> onQuestion;

  int preferencesShown = 0;
  int startPagesShown = 0;
  std::optional<std::u16string> startPageChannel;  // nothing: "Later"
  std::vector<std::vector<std::u16string>> usersLists;
  std::vector<std::vector<bool>> usersAway;
  std::vector<InputLine*> macrosTargets;
  std::vector<std::u16string> addedMacros;
  std::vector<InputLine*> colourTargets;
  int aboutShown = 0;
  int trafficShown = 0;
  std::vector<std::u16string> helpPages;
  std::vector<std::u16string> questions;
  bool answerYes = true;  // what every question gets
  std::vector<CertificateTrustQuestion> trustQuestions;
  bool trustCertificate = false;
};

}  // namespace zuvek::test
