#include "platform/locale.h"

#include <atomic>
#include <algorithm>
#include <cwctype>

#include "platform/text_format.h"

namespace zuvek {
namespace {

std::u16string Strftime(const char* picture, const std::tm& local) {
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, picture, &local);
  return Utf8ToUtf16(std::string_view(buffer, n));
}

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
  if (c < 0x80) return c;
  return char16_t(std::towlower(static_cast<wint_t>(c)));
}

class CLibraryLocale final : public LocalePort {
 public:
  std::u16string TimeStamp(const std::tm& local) override {
    return FormatText(u"%i:%s", local.tm_hour, Strftime("%M", local));
  }
  std::u16string LongDate(const std::tm& local) override { return Strftime("%A, %d %B %Y", local); }
  std::u16string MonthYear(const std::tm& local, std::u16string_view picture) override {
    std::u16string out;
    for (size_t i = 0; i < picture.size(); ++i) {
      if (picture.substr(i, 2) == u"MM") {
        out += Strftime("%m", local);
        ++i;
      } else if (picture.substr(i, 2) == u"yy") {
        out += Strftime("%y", local);
        ++i;
      } else {
        out.push_back(picture[i]);
      }
    }
    return out;
  }
  int CompareNoCase(std::u16string_view a, std::u16string_view b) override {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  int Collate(std::u16string_view a, std::u16string_view b) override {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
};

std::atomic<LocalePort*> current{nullptr};

}  // namespace

LocalePort& BuiltinLocale() {
  static CLibraryLocale locale;
  return locale;
}

LocalePort& Locale() {
  LocalePort* l = current.load(std::memory_order_acquire);
  return l ? *l : BuiltinLocale();
}

void SetLocale(LocalePort* locale) { current.store(locale, std::memory_order_release); }

std::tm LocalNow() { return LocalTime(std::time(nullptr)); }

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace zuvek
