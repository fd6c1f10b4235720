#pragma once
// The main window as the tab list sees it: fake view windows, a fixed client size, and counts
// of the focus and menu requests.
#include "support/fake_view_window.h"
#include "tabs/tab_list.h"

namespace zuvek::test {

class FakeTabListOwner : public TabListOwner {
 public:
  ViewWindowFactory& ViewWindows() override { return windows; }
  Size ClientSize() override { return client; }
  int InputHeight() override { return inputHeight; }
  void FocusInputLine() override { ++focusRequests; }
  void UpdateMenus() override { ++menuUpdates; }

  FakeViewWindowFactory windows;
  Size client{240, 242};
  int inputHeight = 26;
  int focusRequests = 0;
  int menuUpdates = 0;
};

}  // namespace zuvek::test
