#pragma once
// A QtTest case over a started window: the test environment for the whole case and a fresh
// AppFixture, started as at a first start, for every test function, with any popup a test left open
// closed before its window goes. A case that needs another window, or more set-up, declares its own
// init.
#include <QObject>
#include <memory>

#include "qt/support/app_fixture.h"
#include "qt/support/qt_test_env.h"

namespace zuvek::test {

class AppTestCase : public QObject {
  Q_OBJECT

 protected Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

 protected:
  std::unique_ptr<QtTestEnvironment> env_;
  std::unique_ptr<AppFixture> app_;
};

}  // namespace zuvek::test
