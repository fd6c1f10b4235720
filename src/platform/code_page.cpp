#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <map>
#include <vector>

namespace zuvek {

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// glibc unloads a gconv module when its last descriptor closes, at thread exit here, racing
// with other threads that open it; one descriptor per charset that is never closed keeps
// every module loaded for the life of the process.
void PinModule(const std::string& charset) {
  static std::mutex mutex;
  static std::map<std::string, iconv_t>* pinned = new std::map<std::string, iconv_t>;
  std::lock_guard<std::mutex> guard(mutex);
  if (pinned->count(charset)) return;
  (*pinned)[charset] = iconv_open(kUtf16, charset.c_str());
}

// iconv descriptors carry conversion state and must not be shared between threads, so every
// thread caches its own; a failed open is cached too, so a missing code page costs one try.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& entry : entries_) {
      if (entry.cd != kNoConverter) iconv_close(entry.cd);
    }
  }

  iconv_t Get(const std::string& charset, bool encode) {
    for (auto& entry : entries_) {
      if (entry.encode == encode && entry.charset == charset) return entry.cd;
    }
    iconv_t cd = encode ? iconv_open(charset.c_str(), kUtf16) : iconv_open(kUtf16, charset.c_str());
    if (cd != kNoConverter) PinModule(charset);
    entries_.push_back({charset, encode, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string charset;
    bool encode;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t Converter(unsigned codePage, bool encode) {
  thread_local ConverterCache cache;
  std::string charset = CharsetOfCodePage(codePage);
  if (charset.empty()) return kNoConverter;
  iconv_t cd = cache.Get(charset, encode);
  if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Runs `cd` over the input; `unconvertible` is told where the input could not be converted
// (at `in`, `inLeft` bytes left, with the errno) and appends its replacement and skips input.
template <typename Output, typename OnUnconvertible>
bool Convert(iconv_t cd, const char* input, size_t inputBytes, Output& result,
             OnUnconvertible unconvertible) {
  using Unit = typename Output::value_type;
  char* in = const_cast<char*>(input);
  size_t inLeft = inputBytes;
  size_t outUnits = 0;
  result.resize(inputBytes / sizeof(Unit) + 16);
  auto room = [&](size_t units) {
    if (result.size() - outUnits < units) result.resize(result.size() * 2 + units);
  };
  for (bool flushing = false;;) {
    char* out = reinterpret_cast<char*>(result.data() + outUnits);
    size_t outLeft = (result.size() - outUnits) * sizeof(Unit);
    size_t done = flushing ? iconv(cd, nullptr, nullptr, &out, &outLeft)
                           : iconv(cd, &in, &inLeft, &out, &outLeft);
    outUnits = (out - reinterpret_cast<char*>(result.data())) / sizeof(Unit);
    if (done != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // write any closing shift sequence
      continue;
    }
    if (errno == E2BIG) {
      result.resize(result.size() * 2);
    } else if (int error = errno; error == EILSEQ || error == EINVAL) {
      room(1);
      unconvertible(in, inLeft, result, outUnits, error);
    } else {
      return false;
    }
  }
  result.resize(outUnits);
  return true;
}

}  // namespace

std::string CharsetOfCodePage(unsigned codePage) {
  switch (codePage) {
    case 0: {
      const char* codeset = nl_langinfo(CODESET);
      return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
    }
    case kCodePageUtf8:
      return "UTF-8";
    case 866:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1257:
    case 932:
    case 936:
    case 949:
      return "CP" + std::to_string(codePage);
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 28603:
      return "ISO-8859-13";
    case 28605:
      return "ISO-8859-15";
    default:
      if (codePage >= 28591 && codePage <= 28599) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
      }
      return "";
  }
}

bool EncodeText(std::u16string_view text, unsigned codePage, std::string& out) {
  iconv_t cd = Converter(codePage, true);
  if (cd == kNoConverter) return false;
  std::string result;
  bool ok = Convert(cd, reinterpret_cast<const char*>(text.data()), text.size() * 2, result,
                    [](char*& in, size_t& inLeft, std::string& buffer, size_t& units, int) {
                      buffer[units++] = '?';
                      // One "?" per character: a surrogate pair is one character.
                      size_t skip = 2;
                      char16_t first, second;
                      std::memcpy(&first, in, 2);
                      if (inLeft >= 4 && IsHighSurrogate(first)) {
                        std::memcpy(&second, in + 2, 2);
                        if (IsLowSurrogate(second)) skip = 4;
                      }
                      skip = std::min(skip, inLeft);
                      in += skip;
                      inLeft -= skip;
                    });
  if (!ok) return false;
  out = std::move(result);
  return true;
}

bool DecodeText(std::string_view bytes, unsigned codePage, std::u16string& out) {
  // Most of what a server sends is ASCII, which UTF-8 carries unchanged: no converter needed.
  if (codePage == kCodePageUtf8 &&
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
    out.assign(bytes.begin(), bytes.end());
    return true;
  }
  iconv_t cd = Converter(codePage, false);
  if (cd == kNoConverter) return false;
  std::u16string result;
  bool ok =
      Convert(cd, bytes.data(), bytes.size(), result,
              [](char*& in, size_t& inLeft, std::u16string& buffer, size_t& units, int error) {
                buffer[units++] = u'\uFFFD';
                if (error == EINVAL) {
                  in += inLeft;  // an incomplete sequence at the end: one U+FFFD for it
                  inLeft = 0;
                } else {
                  ++in;
                  --inLeft;
                }
              });
  if (!ok) return false;
  out = std::move(result);
  return true;
}

}  // namespace zuvek
