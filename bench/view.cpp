// Layout of typical chat lines on the fixed-metric surface, and the conversion of received
// coloured text into markup.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/fixed_surface.h"
#include "view/chat_view.h"
#include "view/markup.h"

namespace zuvek {
namespace {

// Lines as the templates write them.
const std::vector<std::u16string>& TypicalLines() {
  static const std::vector<std::u16string> lines = {
      u"<font color=\"blue\">Joe </font><font color=\"gray\">(14:05)</font>: hello everyone, "
      u"how is it going today?",
      u"<bgfont color=\"#77ffff\"><font color=\"blue\">Ann </font><font "
      u"color=\"gray\">(14:06)</font>: pat: did you see the new release notes?</bgfont>",
      u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:06)</font>:<font "
      u"color=\"orange\">waves at everybody in the channel</font>",
      u"<font color=\"green\">* Kim (kim@host-12.example.org) has joined #zuvek</font>",
      u"<font color=\"blue\">Lee </font><font color=\"gray\">(14:07)</font>: <font "
      u"color=\"red\"> red <b>bold</b> text</font> and <u>underlined</u> words &lt;here&gt;",
      u"<font color=\"blue\">Max </font><font color=\"gray\">(14:08)</font>: this is a "
      u"rather long message that goes on and on so that it has to wrap over several rows "
      u"of the chat view, as long messages from talkative people tend to do",
      u"<font color=\"red\">* Connected to irc.example.org.</font>",
      u"<font color=\"blue\"><-- NickServ </font><font color=\"gray\">(14:09)</font>:<font "
      u"color=\"maroon\"> This nickname is registered.</font>",
  };
  return lines;
}

// Received texts with IRC codes: bold, colours, underline, reset.
const std::vector<std::u16string>& ColouredMessages() {
  static const std::vector<std::u16string> texts = {
      u"\x03"
      u"4,1 hot \x03 stuff <here> & there",
      u"\x02"
      u"bold\x02 and \x1f"
      u"underlined\x0f plain text after a reset",
      u"\x03"
      u"12blue\x03"
      u"3green\x03"
      u"7orange\x03 back to normal, as mIRC users write",
      u"a plain message without any codes at all, just some words <b> & co",
      u"\x03"
      u"04,08 warning \x03"
      u"0,4 alert \x0f then a longer tail of ordinary text",
  };
  return texts;
}

void LayoutLines(benchmark::State& state, bool measureOnly) {
  ChatView view{test::FixedSurface::DefaultFont()};
  test::FixedSurface surface(false);
  surface.SelectFont(view.BaseFont());
  const Rect rect{1, 1, 299, 199};
  const auto& lines = TypicalLines();
  int64_t count = 0;
  for (auto _ : state) {
    for (const std::u16string& line : lines) {
      benchmark::DoNotOptimize(view.LayoutMarkup(0, &surface, line, rect, measureOnly));
    }
    count += static_cast<int64_t>(lines.size());
  }
  state.SetItemsProcessed(count);
}

void BM_LayoutMeasureOnly(benchmark::State& state) { LayoutLines(state, true); }
BENCHMARK(BM_LayoutMeasureOnly);

void BM_LayoutDraw(benchmark::State& state) { LayoutLines(state, false); }
BENCHMARK(BM_LayoutDraw);

void BM_EscapeAndConvertCodes(benchmark::State& state) {
  const auto& texts = ColouredMessages();
  int64_t count = 0;
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      benchmark::DoNotOptimize(IrcCodesToMarkup(EscapeMarkup(text)));
    }
    count += static_cast<int64_t>(texts.size());
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_EscapeAndConvertCodes);

void BM_StripIrcCodes(benchmark::State& state) {
  const auto& texts = ColouredMessages();
  int64_t count = 0;
  for (auto _ : state) {
    for (const std::u16string& text : texts) benchmark::DoNotOptimize(StripIrcCodes(text));
    count += static_cast<int64_t>(texts.size());
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_StripIrcCodes);

}  // namespace
}  // namespace zuvek
