#pragma once
// A fixed time zone for the lifetime of the object, for tests of local times; the one before
// comes back after. A POSIX rule ("ZVK-5:30") needs no zone files.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zuvek::test {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) outer_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();  // localtime_r does not read TZ again by itself
  }
  ~ScopedTimeZone() {
    if (outer_) {
      ::setenv("TZ", outer_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> outer_;
};

}  // namespace zuvek::test
