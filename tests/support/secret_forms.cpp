#include "support/secret_forms.h"

#include "platform/text_format.h"

namespace zuvek::test {

::testing::AssertionResult HoldsNoFormOf(const std::string& content, const std::u16string& secret) {
  const std::string utf8 = Utf16ToUtf8(secret);
  std::string utf16le;
  for (char16_t unit : secret) {
    utf16le.push_back(static_cast<char>(unit & 0xFF));
    utf16le.push_back(static_cast<char>(unit >> 8));
  }
  std::string hex;
  for (unsigned char c : utf8.substr(0, 6)) {
    const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
  }
  for (const std::string& form : {utf8.substr(0, 6), utf16le.substr(0, 8), hex}) {
    if (content.find(form) != std::string::npos) {
      return ::testing::AssertionFailure() << "holds \"" << form << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zuvek::test
