#include "qt/qt_locale.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "qt/qt_text.h"

namespace zuvek {
namespace {

QDate DateOf(const std::tm& local) {
  return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

QtLocale::QtLocale(const QLocale& locale)
    : locale_(locale), timePicture_(TimePicture(locale)), collator_(locale) {
  collator_.setCaseSensitivity(Qt::CaseSensitive);
}

QString QtLocale::TimePicture(const QLocale& locale) {
  QString picture = locale.timeFormat(QLocale::ShortFormat);
  // Seconds, the am/pm marker and the text around them go; 12-hour "h" becomes "H".
  picture.remove(QRegularExpression(QStringLiteral("[^Hhm]*s+")));
  picture.remove(QRegularExpression(QStringLiteral("\\s*[aA][pP]?\\s*")));
  picture.replace(QLatin1Char('h'), QLatin1Char('H'));
  picture = picture.trimmed();
  if (!picture.contains(QLatin1Char('H')) || !picture.contains(QLatin1Char('m'))) {
    picture = QStringLiteral("H:mm");
  }
  return picture;
}

std::u16string QtLocale::TimeStamp(const std::tm& local) {
  // Every chat line asks; the answer changes once a minute.
  const int minute = local.tm_hour * 60 + local.tm_min;
  if (minute != stampMinute_) {
    stamp_ = ToU16(locale_.toString(QTime(local.tm_hour, local.tm_min), timePicture_));
    stampMinute_ = minute;
  }
  return stamp_;
}

std::u16string QtLocale::LongDate(const std::tm& local) {
  return ToU16(locale_.toString(DateOf(local), QLocale::LongFormat));
}

std::u16string QtLocale::MonthYear(const std::tm& local, std::u16string_view picture) {
  const QString month = QString::number(local.tm_mon + 1).rightJustified(2, QLatin1Char('0'));
  const QString year =
      QString::number((local.tm_year + 1900) % 100).rightJustified(2, QLatin1Char('0'));
  QString out;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (picture.substr(i, 2) == u"MM") {
      out += month;
      ++i;
    } else if (picture.substr(i, 2) == u"yy") {
      out += year;
      ++i;
    } else {
      out += QChar(picture[i]);
    }
  }
  return ToU16(out);
}

int QtLocale::CompareNoCase(std::u16string_view a, std::u16string_view b) {
  return Sign(QStringView(a).compare(QStringView(b), Qt::CaseInsensitive));
}

int QtLocale::Collate(std::u16string_view a, std::u16string_view b) {
  return Sign(collator_.compare(QStringView(a), QStringView(b)));
}

}  // namespace zuvek
