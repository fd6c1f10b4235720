// A desktop's own look around the program: the chat view, the tab strip and the input line in
// the palette the "Colours" setting asks for (the desktop's by default), the soft keys in their
// own colours, no text lost on a background it was not meant for; with a large font every
// Preferences page can still be reached.
#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "dialogs/preferences_sheet.h"
#include "dialogs/users_list.h"
#include "qt/about_dialog.h"
#include "qt/input_line_widget.h"
#include "qt/preferences_dialog.h"
#include "qt/qt_surface.h"
#include "qt/soft_key_bar.h"
#include "qt/support/app_fixture.h"
#include "qt/support/qt_test_env.h"
#include "qt/users_list_dialog.h"
#include "store/preferences.h"
#include "support/fake_input_line.h"
#include "presentation/line_templates.h"
#include "tabs/tab_bar.h"
#include "view/markup.h"

using namespace zuvek;

namespace {

// A dark desktop theme: every role set, light text on dark grounds.
QPalette DarkPalette() {
  QPalette dark(QColor(60, 60, 60), QColor(45, 45, 45));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                    QPalette::BrightText, QPalette::ToolTipText}) {
    dark.setColor(role, QColor(235, 235, 235));
  }
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  return dark;
}

QColor ToQ(Colour colour) { return QtSurface::ToQColor(colour); }

// The contrast ratio of two Qt colours.
double Contrast(QColor a, QColor b) {
  return ContrastRatio(RgbColour(a.red(), a.green(), a.blue()),
                       RgbColour(b.red(), b.green(), b.blue()));
}

// A desktop style that would rather widen a tab bar than give it scroll arrows.
class NoArrowsStyle final : public QProxyStyle {
 public:
  NoArrowsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_TabBar_PreferNoArrows) return 1;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

}  // namespace

class DesktopLookTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    env_ = std::make_unique<test::QtTestEnvironment>();
    lightPalette_ = QApplication::palette();
    normalFont_ = QApplication::font();
  }
  void init() { QApplication::setPalette(DarkPalette()); }
  void cleanup() {
    Preferences().SetColours(kColoursFollowDesktop);
    QApplication::setPalette(lightPalette_);
    QApplication::setFont(normalFont_);
    QApplication::setStyle(QStringLiteral("Fusion"));
  }

  // The "Colours" setting against the desktop's palette: the chat view, the strip and the input
  // line agree, the soft keys keep their own colours.
  void chatStripAndInputLineFollowTheColoursSetting_data() {
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("darkDesktop");
    QTest::addColumn<bool>("drawnDark");
    QTest::newRow("light on a dark desktop") << int{kColoursLight} << true << false;
    QTest::newRow("dark on a light desktop") << int{kColoursDark} << false << true;
    QTest::newRow("following a dark desktop") << int{kColoursFollowDesktop} << true << true;
    QTest::newRow("following a light desktop") << int{kColoursFollowDesktop} << false << false;
  }

  void chatStripAndInputLineFollowTheColoursSetting() {
    QFETCH(int, colours);
    QFETCH(bool, darkDesktop);
    QFETCH(bool, drawnDark);
    QApplication::setPalette(darkDesktop ? DarkPalette() : lightPalette_);
    test::AppFixture app;
    QVERIFY(app.Start());
    Preferences().SetColours(colours);
    app.window->ApplyColours();
    app.OpenTabs({u"#chan"}, 1);
    app.Tabs().AppendToTab(u"#chan", u"plain words <font color=\"red\">in red</font>");
    const QImage image = test::SaveScreenshot(
        *app.window, drawnDark ? QStringLiteral("dark_main") : QStringLiteral("light_main"));
    ExpectChatColours(app, image, drawnDark);
    // The soft keys: white names on the blue bar.
    const QRect keys = app.window->Keys().geometry();
    QVERIFY(test::CountPixels(image, keys, QColor(0x30, 0x5e, 0x94), 20) > keys.width() * 5);
    QVERIFY(test::CountPixels(image, keys.adjusted(0, 0, -keys.width() / 2, 0), Qt::white) > 20);

    // The templates' colours, nicknames, a highlight, a sender's colours and a selection, to be
    // looked at side by side in both palettes.
    for (const std::u16string& line :
         {FormatMessageLine(u"alice", u"hello there", u"zuvek"),
          FormatMessageLine(u"bob", u"zuvek: a mention", u"zuvek"),
          FormatMessageLine(u"zuvek", u"my own line", u"zuvek"), FormatActionLine(u"carol", u"waves"),
          FormatTopicLine(u"the topic"), FormatInfoLine(u"* dave has joined"),
          FormatSystemNoticeLine(u"* a notice"), FormatDirectedLine(u"erin", u"a notice", false),
          IrcCodesToMarkup(u"\x03" u"2blue \x03" u"3green \x03" u"4red \x03" u"6purple \x03"
                           u"7orange \x03" u"12navy \x03" u"14gray \x03" u"1,8black on yellow"),
          IrcCodesToMarkup(u"\x03" u"36dark teal \x03" u"88black \x03" u"0,1white on black")}) {
      app.Tabs().AppendToTab(u"#chan", line);
    }
    app.Tabs().CurrentView()->SelectRange({{2, 0}, {3, 12}});
    app.CurrentViewWidget().repaint();
    test::SaveScreenshot(*app.window, drawnDark ? QStringLiteral("dark_colours")
                                                : QStringLiteral("light_colours"));
  }

  // Following the desktop, a palette changed while running changes the chat with it; so does
  // the setting changed in Preferences.
  void followsTheDesktopAndTheSettingWhileRunning() {
    QApplication::setPalette(lightPalette_);
    test::AppFixture app;
    QVERIFY(app.Start());
    app.OpenTabs({u"#chan"}, 1);
    app.Tabs().AppendToTab(u"#chan", u"plain words <font color=\"red\">in red</font>");
    ExpectChatColours(app, app.window->grab().toImage(), false);
    QApplication::setPalette(DarkPalette());
    QCoreApplication::processEvents();
    ExpectChatColours(app, app.window->grab().toImage(), true);
    QApplication::setPalette(lightPalette_);
    QCoreApplication::processEvents();
    ExpectChatColours(app, app.window->grab().toImage(), false);
    Preferences().SetColours(kColoursDark);
    app.window->ApplyColours();
    ExpectChatColours(app, app.window->grab().toImage(), true);
  }

  // A dialog's key bar is the soft-key bar, white on blue in any palette, not the palette's
  // text on a colour it was never paired with.
  void dialogKeyBarsAreSoftKeys() {
    QPalette odd = DarkPalette();
    odd.setColor(QPalette::Mid, QColor(200, 200, 200));  // a light mid tone, as some themes have
    QApplication::setPalette(odd);
    const std::vector<std::u16string> names = {u"+Bob", u"@Ann"};
    test::FakeInputLine input;
    CUsersDlg logic(names, input, [](unsigned, std::u16string_view) {});
    UsersListDialog dialog(logic, nullptr);
    dialog.resize(360, 400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = test::SaveScreenshot(dialog, QStringLiteral("dark_users_list"));
    const QWidget* bar = dialog.findChild<QWidget*>(QStringLiteral("keyBar"));
    QVERIFY(bar != nullptr);
    const QRect area(bar->mapTo(&dialog, QPoint(0, 0)), bar->size());
    QVERIFY(area.height() >= SoftKeyBarHeight(bar->findChild<QPushButton*>()->font()));
    QVERIFY(test::CountPixels(image, area, QColor(0x30, 0x5e, 0x94), 20) > area.width() * 5);
    QVERIFY(test::CountPixels(image, area, Qt::white) > 20);
  }

  void aboutAddressesStayLegible() {
    for (const bool dark : {false, true}) {
      QApplication::setPalette(dark ? DarkPalette() : lightPalette_);
      AboutDialog dialog(nullptr);
      for (const char* name : {"text1019", "text1018"}) {
        const QLabel* address = dialog.findChild<QLabel*>(QLatin1String(name));
        QVERIFY(address != nullptr);
        const QColor text = address->palette().color(QPalette::WindowText);
        const QColor ground = dialog.palette().color(QPalette::Window);
        if (!dark) QCOMPARE(text, QColor(Qt::blue));
        QVERIFY2(Contrast(text, ground) >= 3.0, name);
      }
    }
  }

  void preferencesFitAndEveryPageIsReachableWithALargeFont_data() {
    QTest::addColumn<bool>("styleWithoutArrows");
    QTest::newRow("fusion") << false;
    QTest::newRow("a style that prefers no arrows") << true;
  }

  void preferencesFitAndEveryPageIsReachableWithALargeFont() {
    QFETCH(bool, styleWithoutArrows);
    if (styleWithoutArrows) QApplication::setStyle(new NoArrowsStyle);
    QFont large = normalFont_;
    large.setPixelSize(normalFont_.pixelSize() * 2);
    QApplication::setFont(large);
    CPreferences settings;
    PreferencesSheet sheet(settings);
    PreferencesDialog dialog(sheet, nullptr, nullptr);
    // A phone-sized screen.
    const QSize screen(360, 640);
    QVERIFY(dialog.minimumSizeHint().width() <= screen.width());
    QVERIFY(dialog.minimumSizeHint().height() <= screen.height());
    dialog.resize(screen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), screen);
    QVERIFY(dialog.rect().contains(dialog.Header()->DoneButton()->geometry()));
    test::SaveScreenshot(dialog, QStringLiteral("large_font_preferences"));

    // Every tab is reached with the scroll arrows and a tap, as a user would.
    QTabBar* bar = dialog.Tabs()->tabBar();
    QToolButton* forward = nullptr;
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
      if (arrow->arrowType() == Qt::RightArrow) forward = arrow;
    }
    for (int tab = 0; tab < bar->count(); ++tab) {
      for (int clicks = 0; clicks < 10 && !bar->rect().contains(bar->tabRect(tab)); ++clicks) {
        QVERIFY(forward != nullptr && forward->isVisible());
        QTest::mouseClick(forward, Qt::LeftButton);
      }
      QVERIFY(bar->rect().contains(bar->tabRect(tab)));
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
      QCOMPARE(dialog.Tabs()->currentIndex(), tab);
    }
    test::SaveScreenshot(dialog, QStringLiteral("large_font_preferences_ident"));
    // The Server page's last fields, the login, are reached by scrolling.
    dialog.Tabs()->setCurrentIndex(1);
    QWidget* last = dialog.findChild<QWidget*>(QStringLiteral("check1066"));
    QVERIFY(last != nullptr);
    dialog.ServerScroll()->verticalScrollBar()->setValue(
        dialog.ServerScroll()->verticalScrollBar()->maximum());
    QVERIFY(dialog.ServerScroll()->viewport()->rect().contains(
        last->mapTo(dialog.ServerScroll()->viewport(), last->rect().bottomLeft())));
    test::SaveScreenshot(dialog, QStringLiteral("large_font_preferences_server_login"));
  }

 private:
  // The chat's ground, a word in the ground's black or dark text, a red word in its palette's
  // red, and the strip and the input line on the same palette.
  static void ExpectChatColours(test::AppFixture& app, const QImage& image, bool dark) {
    const QColor ground = ToQ(dark ? kDarkGround : kWhite);
    const QColor text = ToQ(dark ? kDarkText : kBlack);
    const QColor red = ToQ(dark ? DarkTextColour(NamedColourValue(u"red")) : NamedColourValue(u"red"));
    const QRect view = app.CurrentViewWidget().geometry();
    const int line = app.Tabs().CurrentView()->LineHeight();
    QCOMPARE(image.pixelColor(view.left() + view.width() / 2, view.bottom() - 5), ground);
    const QRect firstLine(view.left(), view.top() + 1, view.width(), line);
    QVERIFY(test::CountPixels(image, firstLine, text, 20) > 20);
    QVERIFY(test::CountPixels(image, firstLine, red, 20) > 5);
    // Not the light red: no edge of a lighter red on the dark ground comes near it.
    if (dark) QCOMPARE(test::CountPixels(image, firstLine, ToQ(NamedColourValue(u"red")), 40), 0);
    const QRect strip = app.window->Strip()->geometry();
    const Colour stripGround =
        dark ? *DarkGroundColour(kStripBackground, kDarkStripGrounds) : kStripBackground;
    QCOMPARE(image.pixelColor(strip.right() - 2, strip.top() + 2), ToQ(stripGround));
    QVERIFY(test::CountPixels(image, strip, text) > 20);
    const QPalette input = app.window->Input()->palette();
    QCOMPARE(input.color(QPalette::Base), ground);
    QCOMPARE(input.color(QPalette::Text), text);
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
  QPalette lightPalette_;
  QFont normalFont_;
};

QTEST_MAIN(DesktopLookTest)
#include "desktop_look_test.moc"
