// The Qt locale's time stamps: hours, the locale's separator and minutes on a 24-hour clock,
// whatever else the locale's short time picture holds (am/pm, day periods, quoted words).
#include "qt/qt_locale.h"

#include <QLocale>
#include <QTest>
#include <QTime>

using namespace zuvek;

class QtLocaleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void timeStampsOfLocales_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("evening");  // 21:05
    QTest::addColumn<QString>("morning");  // 9:05
    const struct {
      const char* name;
      const char16_t* evening;
      const char16_t* morning;
    } cases[] = {
        {"en_GB", u"21:05", u"09:05"},      // HH:mm
        {"en_US", u"21:05", u"9:05"},       // h:mm AP
        {"zh_TW", u"21:05", u"9:05"},       // Bh:mm, a day period Qt does not know
        {"zh_HK", u"21:05", u"9:05"},       // APh:mm
        {"ko_KR", u"21:05", u"9:05"},       // AP h:mm
        {"ee_GH", u"21:05", u"9:05"},       // AP 'ga' h:mm
        {"fr_CA", u"21 h 05", u"09 h 05"},  // HH 'h' mm: the quoted h is the separator
        {"hsb_DE", u"21:05", u"9:05"},      // H:mm 'hodź'.
        {"bg_BG", u"21:05", u"9:05"},       // H:mm 'ч'.
        {"nds_DE", u"21.05", u"9.05"},      // 'Kl'. H.mm
        {"fi_FI", u"21.05", u"9.05"},       // H.mm
        {"da_DK", u"21.05", u"09.05"},      // HH.mm
        {"gu_IN", u"21:05", u"09:05"},      // hh:mm AP
        {"yo_NG", u"21:05", u"9:05"},       // H:m: minutes get their two digits
        {"ar_EG", u"٢١:٠٥", u"٩:٠٥"},       // h:mm AP in the locale's own digits
        {"C", u"21:05", u"09:05"},          // HH:mm:ss
    };
    for (const auto& c : cases) {
      QTest::newRow(c.name) << QString::fromLatin1(c.name) << QString::fromUtf16(c.evening)
                            << QString::fromUtf16(c.morning);
    }
  }

  void timeStampsOfLocales() {
    QFETCH(QString, name);
    QFETCH(QString, evening);
    QFETCH(QString, morning);
    QtLocale locale{QLocale(name)};
    QCOMPARE(QString::fromStdU16String(locale.TimeStamp(At(21, 5))), evening);
    QCOMPARE(QString::fromStdU16String(locale.TimeStamp(At(9, 5))), morning);
  }

  // Every locale Qt knows: the hours, then a separator without digits, then the minutes with
  // two digits; nothing before or after, no am/pm marker.
  void everyLocaleGivesHoursSeparatorAndMinutes() {
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(all.size() > 300);
    for (const QLocale& qlocale : all) {
      QtLocale locale{qlocale};
      const QString zero = qlocale.zeroDigit();
      const QString where = qlocale.name() + QStringLiteral(" \"") +
                            qlocale.timeFormat(QLocale::ShortFormat) + QLatin1Char('"');
      for (const auto& [hour, hourTexts] :
           {std::pair{21, QStringList{qlocale.toString(21)}},
            std::pair{9, QStringList{qlocale.toString(9), zero + qlocale.toString(9)}}}) {
        const QString stamp = QString::fromStdU16String(locale.TimeStamp(At(hour, 5)));
        const QString minutes = zero + qlocale.toString(5);
        const auto hours = std::find_if(hourTexts.begin(), hourTexts.end(),
                                        [&](const QString& h) { return stamp.startsWith(h); });
        QVERIFY2(hours != hourTexts.end(), qPrintable(where + QStringLiteral(": ") + stamp));
        QVERIFY2(stamp.endsWith(minutes), qPrintable(where + QStringLiteral(": ") + stamp));
        const QString separator =
            stamp.mid(hours->size(), stamp.size() - hours->size() - minutes.size());
        QVERIFY2(!separator.isEmpty(), qPrintable(where + QStringLiteral(": ") + stamp));
        for (const QChar c : separator) {
          QVERIFY2(!c.isDigit(), qPrintable(where + QStringLiteral(": ") + stamp));
        }
        for (const QString& marker : {qlocale.amText(), qlocale.pmText()}) {
          if (!marker.isEmpty()) {
            QVERIFY2(!stamp.contains(marker), qPrintable(where + QStringLiteral(": ") + stamp));
          }
        }
      }
    }
  }

 private:
  static std::tm At(int hour, int minute) {
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = hour;
    local.tm_min = minute;
    return local;
  }
};

QTEST_MAIN(QtLocaleTest)
#include "qt_locale_test.moc"
