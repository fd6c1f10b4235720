#pragma once
// "Lines kept per tab" set for the lifetime of the object, for tests of the trim; the value
// before comes back after.
#include <cstdint>

#include "store/preferences.h"

namespace zuvek::test {

class ScopedLinesKept {
 public:
  explicit ScopedLinesKept(int32_t kept) : outer_(Preferences().GetLinesKept()) {
    Preferences().SetLinesKept(kept);
  }
  ~ScopedLinesKept() { Preferences().SetLinesKept(outer_); }
  ScopedLinesKept(const ScopedLinesKept&) = delete;
  ScopedLinesKept& operator=(const ScopedLinesKept&) = delete;

 private:
  int32_t outer_;
};

}  // namespace zuvek::test
