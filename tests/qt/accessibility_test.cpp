// What a screen reader sees of a started window, through Qt's accessibility API: the chat view
// as the text of its lines and the announcement of a new one, the tab strip as page tabs, and
// the names of the input line and the soft keys.
#include "qt/accessibility.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "presentation/line_templates.h"
#include "qt/chat_view_widget.h"
#include "qt/input_line_widget.h"
#include "qt/soft_key_bar.h"
#include "qt/support/app_test_case.h"
#include "qt/tab_strip_widget.h"

using namespace zuvek;

namespace {

struct Heard {
  QAccessible::Event type;
  QObject* object;
  QString name;      // of the interface the event is about
  QString inserted;  // a text insertion's text
  int position = -1;
};
std::vector<Heard> heard;

void Listen(QAccessibleEvent* event) {
  Heard h{event->type(), event->object(), {}, {}, -1};
  if (QAccessibleInterface* about = event->accessibleInterface()) {
    h.name = about->text(QAccessible::Name);
  }
  if (event->type() == QAccessible::TextInserted) {
    auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
    h.inserted = insert->textInserted();
    h.position = insert->changePosition();
  }
  heard.push_back(h);
}

int Count(QAccessible::Event type, const QString& name = {}) {
  int n = 0;
  for (const Heard& h : heard) n += h.type == type && (name.isEmpty() || h.name == name);
  return n;
}

QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

}  // namespace

class AccessibilityTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    AppTestCase::initTestCase();
    // The offscreen platform has no bridge to a reader: Listen is the reader.
    ObserveAccessibilityEvents(Listen);
  }
  void init() {
    AppTestCase::init();
    heard.clear();
  }

  void chatViewIsTheTextOfItsLines() {
    app_->Tabs().CurrentView()->ClearView();
    app_->Tabs().AppendToTab(u"System", FormatMessageLine(u"alice", u"hello &lt;there&gt;"));
    app_->Tabs().AppendToTab(u"System", FormatInfoLine(u"bob joined"));
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&app_->CurrentViewWidget());
    QVERIFY(view);
    QCOMPARE(view->role(), QAccessible::EditableText);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Chat"));
    QVERIFY(view->state().readOnly);
    QVERIFY(view->state().multiLine);
    QAccessibleTextInterface* text = view->textInterface();
    QVERIFY(text);
    const QString all = text->text(0, text->characterCount());
    const QStringList lines = all.split(u'\n');
    QCOMPARE(lines.size(), 2);
    // The first line as shown: time, speaker, words, no markup left.
    const QString time = Q(FormatTimeStamp());
    QVERIFY2(lines[0].contains(time) && lines[0].contains(u"alice") &&
                 lines[0].endsWith(u"hello <there>"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(u"bob joined") && !lines[1].contains(u'<'), qPrintable(lines[1]));

    // A selection in the view reads as offsets in that text, and the other way round.
    ChatView& chat = *app_->Tabs().CurrentView();
    const int bob = static_cast<int>(lines[1].indexOf(u"bob"));
    chat.SelectRange({{1, bob}, {1, bob + 3}});
    QCOMPARE(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(all.mid(start, end - start), QStringLiteral("bob"));
    const int hello = static_cast<int>(all.indexOf(u"hello"));
    text->setSelection(0, hello, static_cast<int>(all.indexOf(u"bob")) + 3);
    QCOMPARE(Q(chat.SelectedText()), all.mid(hello, all.indexOf(u"bob") + 3 - hello));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
  }

  void newLineIsAnnouncedInTheShownTabOnly() {
    app_->OpenTabs({u"#a"}, 0);
    app_->Tabs().CurrentView()->ClearView();
    app_->Tabs().AppendToTab(u"System", u"first");
    heard.clear();
    app_->Tabs().AppendToTab(u"System", FormatMessageLine(u"alice", u"news"));
    QCOMPARE(Count(QAccessible::TextInserted), 1);
    const Heard& line = heard[0];
    for (const Heard& h : heard) {
      if (h.type == QAccessible::TextInserted) QCOMPARE(h.object, &app_->CurrentViewWidget());
    }
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&app_->CurrentViewWidget())->textInterface();
    const QString all = text->text(0, text->characterCount());
    // The insertion is the line break and the new line, at the end of what was there.
    QVERIFY2(line.inserted.startsWith(u'\n') && line.inserted.endsWith(u"news"),
             qPrintable(line.inserted));
    QCOMPARE(line.position + line.inserted.size(), all.size());
    QCOMPARE(all.left(line.position), QStringLiteral("first"));

    // A line in a tab behind is not read out; its tab is marked unread instead.
    heard.clear();
    app_->Tabs().AppendToTab(u"#a", u"elsewhere");
    QCOMPARE(Count(QAccessible::TextInserted), 0);
    QCOMPARE(Count(QAccessible::NameChanged, QStringLiteral("#a (unread)")), 1);

    // The very first line of a view is inserted without a break.
    app_->Tabs().SelectTab(1);
    app_->Tabs().CurrentView()->ClearView();
    heard.clear();
    app_->Tabs().AppendToTab(u"#a", u"only");
    QCOMPARE(Count(QAccessible::TextInserted), 1);
    for (const Heard& h : heard) {
      if (h.type == QAccessible::TextInserted) {
        QCOMPARE(h.inserted, QStringLiteral("only"));
        QCOMPARE(h.position, 0);
      }
    }
  }

  void tabStripIsAListOfPageTabs() {
    app_->OpenTabs({u"#a", u"#b"}, 1);
    app_->Tabs().AppendToTab(u"#b", u"news");
    auto* stripWidget = app_->window->findChild<TabStripWidget*>();
    QVERIFY(stripWidget);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(stripWidget);
    QCOMPARE(strip->role(), QAccessible::PageTabList);
    QCOMPARE(strip->childCount(), 3);
    const QStringList names{QStringLiteral("System"), QStringLiteral("#a"),
                            QStringLiteral("#b (unread)")};
    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface* tab = strip->child(i);
      QVERIFY(tab && tab->isValid());
      QCOMPARE(tab->role(), QAccessible::PageTab);
      QCOMPARE(tab->text(QAccessible::Name), names[i]);
      QCOMPARE(tab->state().selected, i == 1);
      QCOMPARE(tab->parent(), strip);
      QCOMPARE(strip->indexOfChild(tab), i);
      QVERIFY(strip->rect().contains(tab->rect()));
      QCOMPARE(strip->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }

    // A reader's press selects the tab as a tap does; the reader hears of both tabs' change.
    heard.clear();
    QAccessibleInterface* b = strip->child(2);
    QVERIFY(b->actionInterface());
    b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(app_->Tabs().CurrentIndex(), 2);
    QCOMPARE(b->text(QAccessible::Name), QStringLiteral("#b"));
    QVERIFY(b->state().selected);
    QVERIFY(!strip->child(1)->state().selected);
    QCOMPARE(Count(QAccessible::StateChanged), 2);
    QCOMPARE(Count(QAccessible::NameChanged, QStringLiteral("#b")), 1);

    // A closed tab leaves the list; its slot's interface says so.
    QAccessibleInterface* last = strip->child(2);
    app_->Tabs().SelectTab(0);
    app_->Tabs().RemoveTab(u"#b");
    app_->Tabs().InvalidateBar();
    QCOMPARE(strip->childCount(), 2);
    QVERIFY(!last->isValid());
    QVERIFY(Count(QAccessible::ObjectReorder) >= 1);
  }

  void inputLineAndSoftKeysHaveNames() {
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(&app_->Input());
    QCOMPARE(input->role(), QAccessible::EditableText);
    QCOMPARE(input->text(QAccessible::Name), QStringLiteral("Message"));
    SoftKeyBar& keys = app_->window->Keys();
    for (auto [key, name] : {std::pair{keys.LeftKey(), "Commands"}, {keys.RightKey(), "Menu"}}) {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(key);
      QCOMPARE(button->role(), QAccessible::Button);
      QCOMPARE(button->text(QAccessible::Name), QString::fromLatin1(name));
    }
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
