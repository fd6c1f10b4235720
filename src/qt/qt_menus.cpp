#include "qt/qt_menus.h"

#include <QGuiApplication>
#include <QScreen>

#include "qt/qt_text.h"

namespace zuvek {
namespace {

quint64 Key(MenuId menu, unsigned command) { return (static_cast<quint64>(menu) << 32) | command; }

}  // namespace

void FillMenu(QMenu* menu, std::span<const MenuItem> items,
              const std::function<void(QMenu*, const MenuItem&)>& addCommand) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItemKind::kSeparator:
        menu->addSeparator();
        break;
      case MenuItemKind::kPopup:
        FillMenu(menu->addMenu(ToQString(item.text)), item.items, addCommand);
        break;
      case MenuItemKind::kCommand:
        addCommand(menu, item);
        break;
    }
  }
}

QtMenus::QtMenus(std::function<void(unsigned)> dispatch, std::function<void(MenuId)> aboutToShow,
                 QWidget* parent)
    : QObject(parent),
      dispatch_(std::move(dispatch)),
      aboutToShow_(std::move(aboutToShow)),
      parent_(parent) {}

QtMenus::~QtMenus() { qDeleteAll(menus_); }

bool QtMenus::Build(unsigned resource) {
  const auto popups = MenuResource(resource);
  if (popups.empty()) return false;
  for (const MenuPopup& popup : popups) {
    if (menus_.contains(static_cast<int>(popup.id))) continue;
    auto* menu = new QMenu(ToQString(popup.text), parent_);
    const MenuId id = popup.id;
    connect(menu, &QMenu::aboutToShow, this, [this, id] {
      if (aboutToShow_) aboutToShow_(id);
    });
    FillMenu(menu, popup.items, [this, id](QMenu* into, const MenuItem& item) {
      MakeAction(into, id, item.command, item.text);
    });
    menus_.insert(static_cast<int>(id), menu);
  }
  return true;
}

QAction* QtMenus::MakeAction(QMenu* menu, MenuId id, unsigned command, std::u16string_view text) {
  QAction* action = menu->addAction(ToQString(text));
  // Queued: the menu closes and the focus returns before the command runs, as the window
  // system's own menus do; a command that opens a dialog then owns the screen.
  connect(
      action, &QAction::triggered, this,
      [this, command] {
        if (dispatch_) dispatch_(command);
      },
      Qt::QueuedConnection);
  actions_.insert(Key(id, command), action);
  return action;
}

QMenu* QtMenus::Menu(MenuId menu) const { return menus_.value(static_cast<int>(menu)); }

QAction* QtMenus::Action(MenuId menu, unsigned command) const {
  // QMultiHash hands the newest first; the table's first item was inserted first.
  const auto values = actions_.values(Key(menu, command));
  return values.isEmpty() ? nullptr : values.last();
}

void QtMenus::EnableItem(MenuId menu, unsigned command, bool enabled) {
  for (QAction* action : actions_.values(Key(menu, command))) action->setEnabled(enabled);
}

void QtMenus::CheckItem(MenuId menu, unsigned command, bool checked) {
  for (QAction* action : actions_.values(Key(menu, command))) {
    action->setCheckable(true);
    action->setChecked(checked);
  }
}

void QtMenus::SetItemText(MenuId menu, unsigned command, std::u16string_view text) {
  for (QAction* action : actions_.values(Key(menu, command))) action->setText(ToQString(text));
}

void QtMenus::AddItem(MenuId menu, unsigned command, std::u16string_view text) {
  if (QMenu* popup = Menu(menu)) MakeAction(popup, menu, command, text);
}

void QtMenus::TrackPopup(MenuId menu, Point screen) {
  QMenu* popup = Menu(menu);
  if (!popup) return;
  if (parent_) {
    parent_->window()->raise();
    parent_->window()->activateWindow();
  }
  popup->popup(QPoint(screen.x, screen.y));
}

}  // namespace zuvek
