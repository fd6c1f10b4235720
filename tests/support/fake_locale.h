#pragma once
// A LocalePort with a fixed clock reading, for tests of lines that carry the time.
#include <ctime>
#include <string>

#include "platform/locale.h"

namespace zuvek::test {

class FakeLocale : public LocalePort {
 public:
  explicit FakeLocale(std::u16string timeStamp = u"14:05") : timeStamp(std::move(timeStamp)) {}

  std::u16string TimeStamp(const std::tm&) override { return timeStamp; }
  std::u16string LongDate(const std::tm&) override { return longDate; }
  // The moment itself, so that a test sees which one was meant ("2026-12-18 14:05").
  std::u16string DateTime(const std::tm& local) override {
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%F %R", &local);
    return std::u16string(text, text + n);
  }
  std::u16string MonthYear(const std::tm& local, std::u16string_view picture) override {
    return BuiltinLocale().MonthYear(local, picture);
  }
  int CompareNoCase(std::u16string_view a, std::u16string_view b) override {
    return BuiltinLocale().CompareNoCase(a, b);
  }
  int Collate(std::u16string_view a, std::u16string_view b) override {
    return BuiltinLocale().Collate(a, b);
  }

  std::u16string timeStamp;
  std::u16string longDate = u"Tuesday, 5 March 2024";
};

// Installs a FakeLocale for the lifetime of the object.
class ScopedFakeLocale {
 public:
  explicit ScopedFakeLocale(std::u16string timeStamp = u"14:05") : locale(std::move(timeStamp)) {
    SetLocale(&locale);
  }
  ~ScopedFakeLocale() { SetLocale(nullptr); }
  ScopedFakeLocale(const ScopedFakeLocale&) = delete;
  ScopedFakeLocale& operator=(const ScopedFakeLocale&) = delete;

  FakeLocale locale;
};

}  // namespace zuvek::test
