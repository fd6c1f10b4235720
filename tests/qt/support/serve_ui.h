#pragma once
// For tests that drive the program from a second, blocking party (a raw IRC client, say).
#include <QTest>
#include <chrono>
#include <future>

namespace zuvek::test {

// Runs the blocking `step` on its own thread while the UI thread keeps handling the program's
// events; the step's result as a bool.
template <typename Step>
bool ServeUiWhile(Step step) {
  auto result = std::async(std::launch::async, std::move(step));
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QTest::qWait(5);
  }
  return static_cast<bool>(result.get());
}

}  // namespace zuvek::test
