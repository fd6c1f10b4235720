#pragma once
// The menus port over QMenu: the four popups built from the core's menu tables, one QAction
// per item, reached by (popup, command number). A chosen item sends its command number to the
// dispatcher.
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <span>

#include "app/menus.h"
#include "ports/menus_port.h"

namespace zuvek {

// Adds the menu table's separators and popups to `menu`, and each command item through
// `addCommand` with the menu or nested popup it belongs in.
void FillMenu(QMenu* menu, std::span<const MenuItem> items,
              const std::function<void(QMenu*, const MenuItem&)>& addCommand);

class QtMenus final : public QObject, public MenusPort {
  Q_OBJECT

 public:
  // `dispatch` gets the command of every chosen item; `aboutToShow` hears a popup opening.
  QtMenus(std::function<void(unsigned command)> dispatch,
          std::function<void(MenuId menu)> aboutToShow, QWidget* parent);
  ~QtMenus() override;

  void EnableItem(MenuId menu, unsigned command, bool enabled) override;
  void CheckItem(MenuId menu, unsigned command, bool checked) override;
  void SetItemText(MenuId menu, unsigned command, std::u16string_view text) override;
  void AddItem(MenuId menu, unsigned command, std::u16string_view text) override;
  void TrackPopup(MenuId menu, Point screen) override;

  // Builds the popups of a menu resource (101 or 134); false for any other number.
  bool Build(unsigned resource);
  QMenu* Menu(MenuId menu) const;
  // The first action of that command in the popup (nested popups included), or null.
  QAction* Action(MenuId menu, unsigned command) const;

 private:
  QAction* MakeAction(QMenu* menu, MenuId id, unsigned command, std::u16string_view text);

  std::function<void(unsigned)> dispatch_;
  std::function<void(MenuId)> aboutToShow_;
  QPointer<QWidget> parent_;
  QHash<int, QMenu*> menus_;               // by MenuId
  QMultiHash<quint64, QAction*> actions_;  // by (MenuId, command)
};

}  // namespace zuvek
