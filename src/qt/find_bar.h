#pragma once
// The find bar: a line over the input line that searches the current tab as the user types.
// Enter and F3 go to the next hit up, Shift+Enter and Shift+F3 down; Escape closes it.
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>

namespace zuvek {

struct FindBarHandlers {
  std::function<void(std::u16string_view query)> search;
  std::function<void(bool older)> step;
  std::function<std::u16string()> status;
  std::function<void()> closed;
};

class FindBar final : public QWidget {
  Q_OBJECT

 public:
  FindBar(FindBarHandlers handlers, QWidget* parent);

  // Shows the bar with the focus in it; the query is kept from the last time, selected.
  void Open();
  void Close();
  QLineEdit* Query() const { return query_; }
  QLabel* Status() const { return status_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStatus();

  FindBarHandlers handlers_;
  QLineEdit* query_;
  QLabel* status_;
};

}  // namespace zuvek
