#pragma once
// For tests of the commands that open a modal dialog and run its loop until it closes.
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zuvek::test {

// Calls `act` with the modal dialog once one is up. A zero-time timer may fire before the
// dialog's own loop has shown it on a loaded machine, so this polls until it appears.
template <typename Act>
void WhenModalShown(QObject& guard, Act act) {
  auto* poll = new QTimer(&guard);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act]() mutable {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    act(dialog);
  });
  poll->start();
}

}  // namespace zuvek::test
