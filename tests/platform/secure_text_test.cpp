#include "platform/secure_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace zuvek {
namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string VmFlagsOf(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> start >> dash >> end && dash == '-' &&
        line.find(':') > line.find(' ')) {
      inside = at >= start && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

bool FlagSet(const std::string& flags, const std::string& flag) {
  return (flags + " ").find(" " + flag + " ") != std::string::npos;
}

TEST(SecretText, LivesInPagesLeftOutOfCoreDumps) {
  const SecretText secret(u"hunter2");
  const std::string flags = VmFlagsOf(secret.Utf8().data());
  ASSERT_FALSE(flags.empty()) << "no mapping holds the secret";
  EXPECT_TRUE(FlagSet(flags, "dd")) << flags;

  // The buffers of the secure-memory users, too: the SASL payload's among them.
  SecureBuffer buffer(10000);
  const std::string bufferFlags = VmFlagsOf(buffer.Data() + 9999);
  EXPECT_TRUE(FlagSet(bufferFlags, "dd")) << bufferFlags;
}

TEST(SecretText, CopiesShareTheOneBuffer) {
  const SecretText secret(u"hunter2");
  const SecretText copy = secret;  // NOLINT: the copy is the point
  EXPECT_TRUE(copy.SharesBufferWith(secret));
  EXPECT_EQ(copy.Utf8().data(), secret.Utf8().data());
  const SecretText same(u"hunter2");
  EXPECT_FALSE(same.SharesBufferWith(secret));
  EXPECT_TRUE(same.SameText(secret));
}

TEST(SecretText, KeepsEveryCharacter) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"plain", "plain"},
      {u"p\u00e4ss \u20ac", "p\xc3\xa4ss \xe2\x82\xac"},
      {u"\U0001F511key", "\xf0\x9f\x94\x91key"},
      {std::u16string(1, u'\xD800') + u"x", "\xef\xbf\xbdx"},  // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    const SecretText secret(c.text);
    EXPECT_EQ(secret.Utf8(), c.utf8);
    EXPECT_EQ(secret.empty(), c.text.empty());
    EXPECT_TRUE(secret == c.text || c.text.find(u'\xD800') != std::u16string::npos);
    EXPECT_EQ(SecretText::FromUtf8(c.utf8).Utf8(), c.utf8);
  }
  EXPECT_EQ(SecretText(u"\U0001F511key").ToUtf16(), u"\U0001F511key");
  EXPECT_FALSE(SecretText(u"a") == u"b");
  EXPECT_FALSE(SecretText(u"a") == u"");
  EXPECT_TRUE(SecretText() == u"");
}

}  // namespace
}  // namespace zuvek
