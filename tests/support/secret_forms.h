#pragma once
// Looking for a secret in a stored file in every form a careless store could leave it in.
#include <gtest/gtest.h>

#include <string>

namespace zuvek::test {

// Succeeds when `content` holds the start of `secret` neither as UTF-8, nor as UTF-16LE, nor
// as the hex digits of its UTF-8 (the form binary values take in the settings file).
::testing::AssertionResult HoldsNoFormOf(const std::string& content, const std::u16string& secret);

}  // namespace zuvek::test
