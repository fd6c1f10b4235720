#pragma once
// The locale port: the user's date and time pictures and locale-aware comparisons.
// The Qt layer installs a QLocale/QCollator one; core falls back to the C library's.
#include <ctime>
#include <string>
#include <string_view>

namespace zuvek {

class LocalePort {
 public:
  virtual ~LocalePort() = default;
  // Hours and minutes on a 24-hour clock, no seconds, as the locale writes them ("14:05", "9:05").
  virtual std::u16string TimeStamp(const std::tm& local) = 0;
  // The user's long date ("Tuesday, 5 March 2024").
  virtual std::u16string LongDate(const std::tm& local) = 0;
  // A moment as a reply reports it: the long date and the time stamp's hours and minutes.
  virtual std::u16string DateTime(const std::tm& local) {
    return LongDate(local) + u" " + TimeStamp(local);
  }
  // The date with the picture "-MM-yy.txt": two-digit month and year, other characters copied.
  virtual std::u16string MonthYear(const std::tm& local, std::u16string_view picture) = 0;
  // <0, 0, >0; ignores letter case (ASCII at least).
  virtual int CompareNoCase(std::u16string_view a, std::u16string_view b) = 0;
  // Locale-aware, case-sensitive collation; <0, 0, >0.
  virtual int Collate(std::u16string_view a, std::u16string_view b) = 0;
};

// The locale the program uses; never null. SetLocale(nullptr) restores the built-in one.
LocalePort& Locale();
void SetLocale(LocalePort* locale);

// The built-in locale over the C library (used headless and by tests that want real behaviour).
LocalePort& BuiltinLocale();

// The current local time (localtime_r).
std::tm LocalNow();
// `when` in local time.
std::tm LocalTime(std::time_t when);

}  // namespace zuvek
