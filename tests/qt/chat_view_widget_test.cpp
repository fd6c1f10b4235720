// The chat view widget: scroll-bar actions, the wheel and the Up/Down scrolling reach the
// view's scrolling; a tap of a finger or a stylus inserts the word under it into the input
// line, a mouse clicks, selects and pastes; a hold, the right button and the menu key open the
// "Tab" menu; what it paints is the view's markup.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <ctime>

#include "platform/locale.h"
#include "platform/text_format.h"
#include "presentation/event_intake.h"
#include "presentation/line_templates.h"
#include "presentation/netsplits.h"
#include "qt/support/app_test_case.h"
#include "qt/support/pointers.h"
#include "qt/support/qt_test_env.h"
#include "store/preferences.h"
#include "tabs/tab_bar.h"
#include "view/markup.h"

using namespace zuvek;

class ChatViewWidgetTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    AppTestCase::init();
    ChatView::autoScroll = true;
  }

  void fillAndScrollByTheBar() {
    ChatView& view = *app_->Tabs().CurrentView();
    ChatViewWidget& widget = app_->CurrentViewWidget();
    for (int i = 0; i < 60; ++i) app_->Tabs().AppendToTab(u"System", FormatLine(i));
    const int bottom = view.ClientHeight() - view.TotalHeight() - 10;
    QVERIFY(view.TotalHeight() > view.ClientHeight());
    QCOMPARE(view.ScrollOffset(), bottom);
    QScrollBar* bar = widget.ScrollBar();
    // The page is the share of the content on screen, the thumb at the end.
    const int page = static_cast<int>(view.ClientHeight() * 100.0 / view.TotalHeight());
    QCOMPARE(bar->pageStep(), page);
    QCOMPARE(bar->maximum(), kScrollRange - page);
    QCOMPARE(bar->value(), kScrollRange - page);

    const int step = 3 * view.LineHeight();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(view.ScrollOffset(), bottom + step);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(view.ScrollOffset(), bottom);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(view.ScrollOffset(), bottom + view.ClientHeight());
    // The thumb follows the view's own arithmetic, not Qt's stepping.
    const int expected = std::min(
        kScrollRange,
        std::abs(static_cast<int>(static_cast<float>(kScrollRange - page) *
                                  static_cast<float>(view.ScrollOffset()) /
                                  static_cast<float>(view.TotalHeight() - view.ClientHeight()))));
    QCOMPARE(bar->value(), expected);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(view.ScrollOffset(), bottom);  // clamped at the end

    // Dragging the thumb to the top: code 5 while moving, code 4 on release.
    bar->setSliderPosition(0);
    QCOMPARE(view.ScrollOffset(), 0);
    bar->setSliderPosition((kScrollRange - page) / 2);
    const int half = view.ScrollOffset();
    QVERIFY(half < 0 && half > bottom);
    Q_EMIT bar->sliderReleased();
    QCOMPARE(view.ScrollOffset(), half);
    test::SaveScreenshot(*app_->window, QStringLiteral("view_scrolled"));
  }

  void wheelAndArrowKeysScrollThreeLines() {
    ChatView& view = *app_->Tabs().CurrentView();
    for (int i = 0; i < 60; ++i) app_->Tabs().AppendToTab(u"System", FormatLine(i));
    const int bottom = view.ScrollOffset();
    const int step = 3 * view.LineHeight();
    Wheel(app_->CurrentViewWidget(), 120);
    QCOMPARE(view.ScrollOffset(), bottom + step);
    Wheel(app_->CurrentViewWidget(), 240);
    QCOMPARE(view.ScrollOffset(), bottom + 3 * step);
    // Half notches add up (touchpads send small steps).
    Wheel(app_->CurrentViewWidget(), -60);
    QCOMPARE(view.ScrollOffset(), bottom + 3 * step);
    Wheel(app_->CurrentViewWidget(), -60);
    QCOMPARE(view.ScrollOffset(), bottom + 2 * step);
    // Over the scroll bar the wheel scrolls the same way.
    Wheel(*app_->CurrentViewWidget().ScrollBar(), -120);
    QCOMPARE(view.ScrollOffset(), bottom + step);
    // Up and Down in the input line, even with text in it.
    QTest::keyClicks(&app_->Input(), QStringLiteral("typing"));
    QTest::keyClick(&app_->Input(), Qt::Key_Up);
    QCOMPARE(view.ScrollOffset(), bottom + 2 * step);
    QTest::keyClick(&app_->Input(), Qt::Key_Down);
    QTest::keyClick(&app_->Input(), Qt::Key_Down);
    QCOMPARE(view.ScrollOffset(), bottom);
    QCOMPARE(app_->Input().text(), QStringLiteral("typing"));
  }

  void shortContentNeverScrolls() {
    ChatView& view = *app_->Tabs().CurrentView();
    ChatViewWidget& widget = app_->CurrentViewWidget();
    widget.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(view.ScrollOffset(), 0);
    Wheel(widget, -360);
    QCOMPARE(view.ScrollOffset(), 0);
    QCOMPARE(widget.ScrollBar()->pageStep(), kScrollRange);
  }

  void tapInsertsTheWordAndABlank() {
    app_->Tabs().AppendToTab(u"System", u"alice wrote &lt;hi&gt; there");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    QTest::keyClicks(&app_->Input(), QStringLiteral("to "));
    QCOMPARE(app_->Input().text(), QStringLiteral("to "));
    TapWord(widget, u"alice");
    QCOMPARE(app_->Input().text(), QStringLiteral("to alice "));
    TapWord(widget, u"<hi>");
    QCOMPARE(app_->Input().text(), QStringLiteral("to alice <hi> "));
    // Undo takes the last insertion back as one edit.
    app_->Input().undo();
    QCOMPARE(app_->Input().text(), QStringLiteral("to alice "));
    // Empty space inserts nothing.
    test::Click(widget, QPoint(widget.width() / 2, widget.height() - 20), test::TouchScreen());
    QCOMPARE(app_->Input().text(), QStringLiteral("to alice "));
    // A stylus taps as a finger does.
    test::Click(widget, WordCentre(widget, u"there"), test::Stylus());
    QCOMPARE(app_->Input().text(), QStringLiteral("to alice there "));
  }

  // A finger on a real touch screen: the window system's touch points, which the view takes
  // as the mouse events Qt makes of them.
  void aTouchScreenTapInsertsTheWord() {
    app_->Tabs().AppendToTab(u"System", u"bob: compiler");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    const QPoint at = WordCentre(widget, u"compiler");
    auto* device = const_cast<QPointingDevice*>(test::TouchScreen());
    QTest::touchEvent(&widget, device).press(0, at, &widget);
    QTest::touchEvent(&widget, device).release(0, at, &widget);
    QTRY_COMPARE(app_->Input().text(), QStringLiteral("compiler "));
  }

  // A click only clears the selection, a double click selects the word (it typed the word
  // twice: "compiler bob compiler compiler"), a triple click the line; none types anything.
  void mouseClicksSelectAndInsertNothing() {
    app_->Tabs().AppendToTab(u"System", u"bob: the compiler crashed");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    ChatView& view = widget.View();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QPoint at = WordCentre(widget, u"compiler");

    test::Click(widget, at, test::Mouse());
    QVERIFY(app_->Input().text().isEmpty());
    QVERIFY(!view.HasSelection());

    test::MultiClick(widget, at, 2);
    QCOMPARE(view.SelectedText(), std::u16string(u"compiler"));
    QVERIFY(app_->Input().text().isEmpty());
    if (clipboard->supportsSelection()) {
      QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("compiler"));
    }
    test::SaveScreenshot(widget, QStringLiteral("view_double_click"));

    test::MultiClick(widget, at, 3);
    QCOMPARE(view.SelectedText(), std::u16string(u"bob: the compiler crashed"));
    QVERIFY(app_->Input().text().isEmpty());
    // The next click on its own (a second later) clears the selection.
    test::Click(widget, at, test::Mouse());
    QVERIFY(!view.HasSelection());
    QVERIFY(app_->Input().text().isEmpty());

    // A held left button is still a click: the right button opens the menu.
    test::SendMouse(widget, QEvent::MouseButtonPress, at, test::Mouse());
    QTest::qWait(LongPress::kHoldTimeMs + 100);
    QVERIFY(!app_->Menus().Menu(MenuId::kTab)->isVisible());
    test::SendMouse(widget, QEvent::MouseButtonRelease, at, test::Mouse());
    QVERIFY(app_->Input().text().isEmpty());
  }

  // The middle button pastes the primary selection into the input line, where the platform
  // has one (the offscreen platform may not); by the input line's own way of pasting.
  void middleClickPastesTheSelection() {
    ChatViewWidget& widget = app_->CurrentViewWidget();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QTest::keyClicks(&app_->Input(), QStringLiteral("see "));
    if (clipboard->supportsSelection())
      clipboard->setText(QStringLiteral("pasted"), QClipboard::Selection);
    test::Click(widget, QPoint(20, 20), test::Mouse(), Qt::MiddleButton);
    QCOMPARE(app_->Input().text(), clipboard->supportsSelection() ? QStringLiteral("see pasted")
                                                                  : QStringLiteral("see "));

    // The request itself, on a view of its own.
    int pastes = 0;
    std::u16string inserted;
    ChatViewRequests requests;
    requests.pasteSelection = [&] { ++pastes; };
    requests.insertText = [&](std::u16string_view text) { inserted += text; };
    ChatView view;
    auto own = std::make_unique<ChatViewWidget>(view, std::move(requests), nullptr);
    ChatViewWidget& alone = *own;
    view.AttachWindow(std::move(own));
    view.AppendLine(u"word");
    test::Click(alone, WordCentre(alone, u"word"), test::Mouse(), Qt::MiddleButton);
    QCOMPARE(pastes, 1);
    QVERIFY(inserted.empty());
    // A finger has no middle button; its tap still inserts.
    test::Click(alone, WordCentre(alone, u"word"), test::TouchScreen());
    QCOMPARE(pastes, 1);
    QCOMPARE(inserted, std::u16string(u"word "));
  }

  void holdRightButtonAndMenuKeyOpenTheTabMenu() {
    ChatViewWidget& widget = app_->CurrentViewWidget();
    QMenu* tabMenu = app_->Menus().Menu(MenuId::kTab);
    const QPoint point(40, 40);

    test::SendMouse(widget, QEvent::MouseButtonPress, point, test::TouchScreen());
    QTRY_VERIFY(tabMenu->isVisible());
    test::SendMouse(widget, QEvent::MouseButtonRelease, point, test::TouchScreen());
    // The "System" tab while disconnected: only "Clear Current Tab" can be chosen.
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdUsersList)->isEnabled());
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdRequestTopic)->isEnabled());
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdCloseCurrentTab)->isEnabled());
    QVERIFY(app_->Menus().Action(MenuId::kTab, kCmdClearCurrentTab)->isEnabled());
    // Nothing was inserted by the hold.
    QVERIFY(app_->Input().text().isEmpty());
    tabMenu->hide();

    for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
      QContextMenuEvent event(reason, point, widget.mapToGlobal(point));
      QApplication::sendEvent(&widget, &event);
      QTRY_VERIFY(tabMenu->isVisible());
      QCOMPARE(tabMenu->pos(), widget.mapToGlobal(point));
      tabMenu->hide();
    }
  }

  void tapDoesNotOpenTheMenu() {
    app_->Tabs().AppendToTab(u"System", u"word");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    TapWord(widget, u"word");
    QTest::qWait(LongPress::kHoldTimeMs + 100);
    QVERIFY(!app_->Menus().Menu(MenuId::kTab)->isVisible());
  }

  void paintsTheMarkupInItsColours() {
    app_->Tabs().AppendToTab(u"System", u"<font color=\"#0000ff\">red line</font>");
    app_->Tabs().AppendToTab(u"System", u"<b>bold black</b>");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_colours"));
    const int line = app_->Tabs().CurrentView()->LineHeight();
    const int width = widget.ClientSize().width;
    // Line 1 is the green welcome, then red, then black; the rest is white.
    QVERIFY(test::CountPixels(image, QRect(0, 1, width, line), QColor(0, 128, 0)) > 20);
    QVERIFY(test::CountPixels(image, QRect(0, 1 + line, width, line), QColor(255, 0, 0)) > 20);
    QVERIFY(test::CountPixels(image, QRect(0, 1 + 2 * line, width, line), Qt::black) > 20);
    QCOMPARE(test::CountPixels(image, QRect(0, 1 + 3 * line, width, 40), Qt::white, 0), width * 40);
  }

  // Received formatting codes in every style and colour, as the user sees them.
  void paintsReceivedFormatting() {
    app_->Tabs().AppendToTab(
        u"System",
        FormatMessageLine(u"ann", IrcCodesToMarkup(EscapeMarkup(
                                      u"\x02" "bold\x02 \x1d" "italic\x1d \x1f" "underline\x1f "
                                      u"\x1e" "struck\x1e \x11" "monospace\x11 plain"))));
    app_->Tabs().AppendToTab(
        u"System", FormatMessageLine(u"ann", IrcCodesToMarkup(EscapeMarkup(
                                                 u"\x03" "4red\x03 \x03" "0,2white/blue\x03 "
                                                 u"\x03" "52x52\x03 \x03" "88,66x88/66\x03 "
                                                 u"\x04" "FF8000hex\x04 \x16reverse\x16 <end>"))));
    ChatViewWidget& widget = app_->CurrentViewWidget();
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_formatting"));
    const int line = app_->Tabs().CurrentView()->LineHeight();
    const int width = widget.ClientSize().width;
    const QRect colours(0, 1 + 2 * line, width, 2 * line);  // the line may wrap once
    QVERIFY(test::CountPixels(image, colours, QColor(255, 0, 0)) > 20);
    QVERIFY(test::CountPixels(image, colours, QColor(0, 0, 255)) > 20);
    QVERIFY(test::CountPixels(image, colours, QColor(255, 89, 89)) > 20);  // 66's background
    QVERIFY(test::CountPixels(image, colours, Qt::black) > 100);           // reverse
  }

  // Away from a channel and back: a red line across the view between what was read and what
  // came after.
  void paintsTheMarkerWhereReadingStopped() {
    TabList& tabs = app_->Tabs();
    QVERIFY(tabs.CreateTab(u"#zuvek"));
    tabs.SelectTabByName(u"#zuvek");
    tabs.AppendToTab(u"#zuvek", FormatMessageLine(u"ann", u"has anyone tried the new build?"));
    tabs.AppendToTab(u"#zuvek", FormatMessageLine(u"bob", u"yes, it starts fine here"));
    tabs.SelectTabByName(u"System");
    tabs.AppendToTab(u"#zuvek", FormatMessageLine(u"ann", u"the marker shows what I missed"));
    tabs.AppendToTab(u"#zuvek", FormatMessageLine(u"bob", u"and stays until I leave again"));
    tabs.SelectTabByName(u"#zuvek");
    ChatView& view = *tabs.CurrentView();
    QCOMPARE(view.MarkerLine(), 2);
    ChatViewWidget& widget = app_->CurrentViewWidget();
    test::SaveScreenshot(*app_->window, QStringLiteral("view_marker"));
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_marker_view"));
    const int width = widget.ClientSize().width;
    // The last pixel row of the second line and the first of the third, red from edge to edge.
    const int top = 1 + view.ScrollOffset() + view.Lines()[0].height + view.Lines()[1].height;
    QCOMPARE(test::CountPixels(image, QRect(0, top - 1, width, 2), QColor(255, 0, 0), 0),
             2 * width);
    QVERIFY(test::CountPixels(image, QRect(0, top - 3, width, 1), QColor(255, 0, 0), 0) < width);
    QVERIFY(test::CountPixels(image, QRect(0, top + 1, width, 1), QColor(255, 0, 0), 0) < width);
  }

  // A netsplit of forty users and their return, as the channel shows them.
  void paintsANetsplit() {
    Netsplits splits;
    for (int i = 0; i < 40; ++i) {
      splits.AddQuit(u"System", u"user" + Utf8ToUtf16(std::to_string(i)), u"irc.a.net irc.b.net");
    }
    for (const Netsplits::Line& line : splits.TakeLines()) {
      app_->Tabs().AppendToTab(line.channel, FormatInfoLine(line.text));
    }
    for (int i = 0; i < 40; ++i) splits.AddJoin(u"System", u"user" + Utf8ToUtf16(std::to_string(i)));
    for (const Netsplits::Line& line : splits.TakeLines()) {
      app_->Tabs().AppendToTab(line.channel, FormatInfoLine(line.text));
    }
    ChatViewWidget& widget = app_->CurrentViewWidget();
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_netsplit"));
    const int line = app_->Tabs().CurrentView()->LineHeight();
    QVERIFY(test::CountPixels(image, QRect(0, 1 + line, widget.ClientSize().width, 4 * line),
                              QColor(0, 128, 0)) > 100);
  }

  void floodPaintsOncePerFrame() {
    ChatViewWidget& widget = app_->CurrentViewWidget();
    QCoreApplication::processEvents();
    const int before = widget.PaintCount();
    for (int i = 0; i < 500; ++i) app_->Tabs().AppendToTab(u"System", FormatLine(i));
    QCoreApplication::processEvents();
    // Appends ask for paints; the screen is painted once, with the newest line in view.
    QVERIFY(widget.PaintCount() - before <= 2);
    ChatView& view = *app_->Tabs().CurrentView();
    QCOMPARE(view.ScrollOffset(), view.ClientHeight() - view.TotalHeight() - 10);
  }

  // A view narrowed or widened after its lines came paints exactly what a view that got the
  // same lines at that width paints; a drag of many sizes measures once a paint.
  void resizedViewPaintsAsIfFilledAtItsWidth() {
    ChatView& view = *app_->Tabs().CurrentView();
    for (int i = 0; i < 40; ++i) app_->Tabs().AppendToTab(u"System", FormatLine(i));
    ChatViewWidget& widget = app_->CurrentViewWidget();
    QCoreApplication::processEvents();
    const int wideTotal = view.TotalHeight();
    const int paints = widget.PaintCount();

    for (int width = app_->window->width(); width >= 180; width -= 4) {
      app_->window->resize(width, app_->window->height());
    }
    QTRY_COMPARE(view.MeasuredWidth(), view.ClientWidth());
    QVERIFY(widget.PaintCount() - paints <= 2);
    QVERIFY(view.TotalHeight() > wideTotal);
    QCOMPARE(view.ScrollOffset(), view.ClientHeight() - view.TotalHeight() - 10);
    CompareWithAFreshView(QStringLiteral("view_narrowed"));

    app_->window->resize(AppWindow::kDefaultWidth + 200, app_->window->height());
    QTRY_COMPARE(view.MeasuredWidth(), view.ClientWidth());
    QVERIFY(view.TotalHeight() < wideTotal);
    CompareWithAFreshView(QStringLiteral("view_widened"));
  }

  // Each speaker in a colour of their own, the own nickname in the blue.
  void nicknamesAreDrawnInTheirColours() {
    const std::u16string own = Preferences().GetNick();
    for (const std::u16string nick : {u"alice", u"bob", u"carol", u"dave", u"ChanServ"}) {
      app_->Tabs().AppendToTab(u"System", FormatMessageLine(nick, u"the build is green again"));
    }
    app_->Tabs().AppendToTab(u"System", FormatMessageLine(own, u"thanks all"));
    app_->Tabs().AppendToTab(u"System", FormatActionLine(u"bob", u"waves"));
    ChatViewWidget& widget = app_->CurrentViewWidget();
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_nick_colours"));
    const int line = app_->Tabs().CurrentView()->LineHeight();
    const int width = widget.ClientSize().width;
    // Line 1 is the welcome; then alice's line, carol's, and the own line.
    for (const auto& [row, nick] : {std::pair{1, u"alice"}, {3, u"carol"}}) {
      const Colour c = kNickPalette[NickColourIndex(nick)];
      QVERIFY(test::CountPixels(image, QRect(0, 1 + row * line, width / 3, line),
                                QColor(RedOf(c), GreenOf(c), BlueOf(c)), 20) > 10);
    }
    QVERIFY(test::CountPixels(image, QRect(0, 1 + 6 * line, width / 3, line), QColor(0, 0, 255)) >
            5);
  }

  // A line the server stamped (a bouncer's replay) shows the server's time, not the arrival's.
  void showsTheServersTimeOfAStampedLine() {
    app_->OpenTabs({u"#x"}, 1);
    // Two hours back: never the hours and minutes of now.
    const std::time_t sent = std::time(nullptr) - 2 * 3600;
    const std::u16string stamp = Locale().TimeStamp(LocalTime(sent));
    IrcPrefix prefix{"Ann", "a", "h", "#x"};
    IrcEvent event;
    event.type = EvPrivmsg;
    event.prefix = &prefix;
    event.rawText = ":replayed";
    event.serverTime = sent;
    DispatchIrcEvent(app_->Main(), &event);
    const std::u16string arrival = FormatTimeStamp();

    ChatView& view = app_->CurrentViewWidget().View();
    test::SaveScreenshot(app_->CurrentViewWidget(), QStringLiteral("view_server_time"));
    view.WordAt({-1, -1});
    bool shown = false;
    for (const WordBox& box : view.WordBoxes()) {
      shown = shown || box.word.find(stamp) != std::u16string::npos;
      QVERIFY(box.word.find(arrival) == std::u16string::npos);
    }
    QVERIFY2(shown, qPrintable(QString::fromStdU16String(stamp)));
  }

  // A word wider than the view is cut at its width, so its end is on screen.
  void aLongWordIsCutAtTheViewsWidth() {
    const std::u16string url = u"https://example.org/" + std::u16string(150, u'x') + u"END";
    app_->Tabs().AppendToTab(u"System", u"see " + url);
    ChatViewWidget& widget = app_->CurrentViewWidget();
    ChatView& view = widget.View();
    const QImage image = test::SaveScreenshot(widget, QStringLiteral("view_long_word"));
    view.WordAt({-1, -1});
    int rows = 0;
    int lastRowTop = 0;
    for (const WordBox& box : view.WordBoxes()) {
      if (box.word != url) continue;
      ++rows;
      lastRowTop = box.box.top;
      QVERIFY(box.box.right <= widget.ClientSize().width);
    }
    QVERIFY(rows >= 3);
    // The last row holds the end of the word in black.
    QVERIFY(test::CountPixels(image,
                              QRect(0, lastRowTop, widget.ClientSize().width, view.LineHeight()),
                              Qt::black) > 20);
  }

 private:
  // Copies the current view's lines into a new tab, selects it, and compares the two grabs.
  void CompareWithAFreshView(const QString& name) {
    const QImage resized = test::SaveScreenshot(app_->CurrentViewWidget(), name);
    const std::vector<ViewLine> lines = app_->Tabs().CurrentView()->Lines();
    QVERIFY(app_->Tabs().CreateTab(u"#fresh"));
    for (const ViewLine& line : lines) app_->Tabs().AppendToTab(u"#fresh", line.Text());
    app_->Tabs().SelectTabByName(u"#fresh");
    const QImage filled =
        test::SaveScreenshot(app_->CurrentViewWidget(), name + QStringLiteral("_fresh"));
    QCOMPARE(filled.size(), resized.size());
    QVERIFY(filled == resized);
    app_->Tabs().RemoveTab(u"#fresh");
    app_->Tabs().SelectTab(0);
  }

  static std::u16string FormatLine(int i) {
    return u"<font color=\"#ff0000\">[12:00]</font> &lt;bob&gt; line number " +
           QString::number(i).toStdU16String() + u" with a few more words to wrap";
  }

  static void Wheel(QWidget& widget, int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
  }

  // The middle of the word's box as the view lays it out now.
  static QPoint WordCentre(ChatViewWidget& widget, std::u16string_view word) {
    ChatView& view = widget.View();
    view.WordAt({-1, -1});
    for (const WordBox& box : view.WordBoxes()) {
      if (box.word == word) {
        return {(box.box.left + box.box.right) / 2, (box.box.top + box.box.bottom) / 2};
      }
    }
    qFatal("word not on screen");
  }

  // A finger's tap on the word.
  static void TapWord(ChatViewWidget& widget, std::u16string_view word) {
    test::Click(widget, WordCentre(widget, word), test::TouchScreen());
  }
};

QTEST_MAIN(ChatViewWidgetTest)
#include "chat_view_widget_test.moc"
