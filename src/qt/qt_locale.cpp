#include "qt/qt_locale.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <vector>

#include "qt/qt_text.h"

namespace zuvek {
namespace {

QDate DateOf(const std::tm& local) {
  return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// One piece of a Qt date-time picture: a field (a run of one ASCII letter) or literal text.
struct PictureToken {
  QChar field;  // null for literal text
  QString text;
};

// Splits a picture as Qt reads it: text in quotes is literal ('' is a quote, inside quotes
// too), a run of one ASCII letter is a field (Qt prints the letters it does not know as they
// stand, but none of them is part of a time), anything else is literal.
std::vector<PictureToken> ReadPicture(const QString& picture) {
  constexpr QChar kQuote = QLatin1Char('\'');
  std::vector<PictureToken> tokens;
  for (qsizetype i = 0; i < picture.size();) {
    const QChar c = picture[i];
    if (c == kQuote) {
      QString literal;
      if (picture.mid(i, 2) == QStringLiteral("''")) {
        literal = kQuote;
        i += 2;
      } else {
        for (++i; i < picture.size(); ++i) {
          if (picture[i] != kQuote) {
            literal += picture[i];
          } else if (picture.mid(i, 2) == QStringLiteral("''")) {
            literal += kQuote;
            ++i;
          } else {
            ++i;
            break;
          }
        }
      }
      tokens.push_back({QChar(), literal});
      continue;
    }
    qsizetype run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const bool field = c.unicode() < 0x80 && c.isLetter();
    tokens.push_back({field ? c : QChar(), picture.mid(i, run)});
    i += run;
  }
  return tokens;
}

}  // namespace

QtLocale::QtLocale(const QLocale& locale)
    : locale_(locale), timePicture_(TimePicture(locale)), collator_(locale) {
  collator_.setCaseSensitivity(Qt::CaseSensitive);
}

QString QtLocale::TimePicture(const QLocale& locale) {
  // Keep the hour field, the minute field and the literal text between them; drop the rest
  // (seconds, the am/pm marker, day periods such as "B", words around the time).
  const std::vector<PictureToken> tokens = ReadPicture(locale.timeFormat(QLocale::ShortFormat));
  const auto hour = std::find_if(tokens.begin(), tokens.end(), [](const PictureToken& token) {
    return token.field == QLatin1Char('h') || token.field == QLatin1Char('H');
  });
  const auto minute = std::find_if(tokens.begin(), tokens.end(), [](const PictureToken& token) {
    return token.field == QLatin1Char('m');
  });
  if (hour == tokens.end() || minute == tokens.end()) return QStringLiteral("H:mm");
  QString separator;
  for (auto it = std::min(hour, minute) + 1; it < std::max(hour, minute); ++it) {
    if (it->field.isNull()) separator += it->text;
  }
  if (separator.isEmpty()) separator = QStringLiteral(":");
  // Minutes always with two digits ("9:5" reads as nothing); the hours as the locale has them.
  const QString hours = hour->text.size() >= 2 ? QStringLiteral("HH") : QStringLiteral("H");
  const QString quoted = QLatin1Char('\'') +
                         QString(separator).replace(QLatin1Char('\''), QStringLiteral("''")) +
                         QLatin1Char('\'');
  return hour < minute ? hours + quoted + QStringLiteral("mm")
                       : QStringLiteral("mm") + quoted + hours;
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
