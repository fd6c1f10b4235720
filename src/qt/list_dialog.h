#pragma once
// What the users list and the macros list share: the caption and "Done" on top, the entries in
// one column, the soft-key bar below, and the list's own menu on a hold or the right button.
// Every command, from wherever it comes, goes to the window's Command.
#include <QDialog>
#include <QTreeWidget>
#include <span>
#include <string>
#include <string_view>

#include "qt/dialog_frame.h"

namespace zuvek {

class ListDialog : public QDialog {
  Q_OBJECT

 public:
  // A command from the bar, the menus or the "Done" button.
  virtual void Command(unsigned command) = 0;

  QTreeWidget* List() const { return list_; }
  DialogHeader* Header() const { return header_; }
  DialogKeyBar* Keys() const { return keys_; }
  QMenu* ContextMenu() const { return context_; }

 public Q_SLOTS:
  void reject() override;

 protected:
  // What sets one list apart from the other.
  struct Looks {
    std::u16string_view caption;
    QString name;      // of the window
    QString listName;  // of the list, after its control
    std::u16string columnTitle;
    const DialogMenuBar& bar;
    std::span<const MenuItem> listMenu;
  };

  ListDialog(const Looks& looks, QWidget* parent);

 private:
  DialogHeader* header_;
  QTreeWidget* list_;
  DialogKeyBar* keys_;
  QMenu* context_;
};

}  // namespace zuvek
