#include "qt/support/app_test_case.h"

#include <QApplication>
#include <QWidget>

#include "store/window_geometry.h"

namespace zuvek::test {

void AppTestCase::initTestCase() { env_ = std::make_unique<QtTestEnvironment>(); }

void AppTestCase::init() {
  // Every test's window starts as at a first start, not where the last test left its own.
  SaveWindowGeometry({});
  app_ = std::make_unique<AppFixture>();
  QVERIFY(app_->Start());
}

void AppTestCase::cleanup() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  app_.reset();
}

}  // namespace zuvek::test
