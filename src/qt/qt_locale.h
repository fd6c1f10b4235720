#pragma once
// The locale port over QLocale and QCollator: the user's own date and time pictures.
#include <QCollator>
#include <QLocale>

#include "platform/locale.h"

namespace zuvek {

class QtLocale final : public LocalePort {
 public:
  explicit QtLocale(const QLocale& locale = QLocale());

  std::u16string TimeStamp(const std::tm& local) override;
  std::u16string LongDate(const std::tm& local) override;
  std::u16string MonthYear(const std::tm& local, std::u16string_view picture) override;
  int CompareNoCase(std::u16string_view a, std::u16string_view b) override;
  int Collate(std::u16string_view a, std::u16string_view b) override;

  // The locale's short time picture cut to hours, the locale's separator and two-digit
  // minutes on a 24-hour clock ("H':'mm", "HH' h 'mm").
  static QString TimePicture(const QLocale& locale);

 private:
  QLocale locale_;
  QString timePicture_;
  QCollator collator_;
  int stampMinute_ = -1;  // UI thread only, as every caller of TimeStamp
  std::u16string stamp_;
};

}  // namespace zuvek
