#pragma once
// Secrets in memory (passwords): each in pages of its own that a core dump leaves out
// (MADV_DONTDUMP) and, when the locked-memory limit allows, that are never swapped out
// (mlock); wiped when the last holder lets go. Copies of a secret share its one buffer.
#include <chrono>
#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zuvek {

// A fixed number of bytes in such pages, zeroed at first; move-only. Throws std::bad_alloc
// when no pages can be had.
class SecureBuffer {
 public:
  SecureBuffer() = default;
  explicit SecureBuffer(size_t size);
  ~SecureBuffer();
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;

  char* Data() { return static_cast<char*>(pages_); }
  const char* Data() const { return static_cast<const char*>(pages_); }
  size_t Size() const { return size_; }

 private:
  void Release();
  void* pages_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  bool locked_ = false;
};

// An unchangeable secret text, UTF-8 inside, shared by its copies. It may be one still to
// come (from the keyring): pending until Fulfil gives its text, which every copy then sees.
class SecretText {
 public:
  SecretText() = default;
  // Implicit: a typed or stored text becomes a secret where it is taken over.
  SecretText(std::u16string_view text);
  SecretText(const std::u16string& text) : SecretText(std::u16string_view(text)) {}
  SecretText(const char16_t* text) : SecretText(std::u16string_view(text)) {}
  static SecretText FromUtf8(std::string_view bytes);
  // Takes the first `length` bytes of `buffer`.
  static SecretText FromBuffer(SecureBuffer buffer, size_t length);

  static SecretText Later();
  // Gives a pending secret its text (itself never pending); only the first answer counts.
  void Fulfil(const SecretText& text) const;
  bool Pending() const;
  // Made by Later, answered or not.
  bool Promised() const { return later_ != nullptr; }
  // The text, waiting at most `limit` for a pending one (empty when none came in time).
  SecretText Awaited(std::chrono::milliseconds limit) const;

  // Never waits: a pending secret reads as empty text.
  std::string_view Utf8() const;
  // A pending secret is taken to exist until its answer says otherwise.
  bool empty() const { return !Pending() && Utf8().empty(); }
  // For an edit field; the caller wipes it (WipeSecret).
  std::u16string ToUtf16() const;
  // The same buffer (or the same secret to come), not only the same text.
  bool SharesBufferWith(const SecretText& other) const {
    return block_ == other.block_ && later_ == other.later_;
  }

  // A pending secret is the same only as its own copies.
  bool SameText(const SecretText& other) const {
    return Pending() || other.Pending() ? SharesBufferWith(other) : Utf8() == other.Utf8();
  }
  // Two secrets only: a text literal compares through the overload below.
  template <typename T>
    requires std::same_as<T, SecretText>
  friend bool operator==(const SecretText& a, const T& b) {
    return a.SameText(b);
  }
  friend bool operator==(const SecretText& a, std::u16string_view b);

 private:
  struct Block {
    SecureBuffer buffer;
    size_t length = 0;
  };
  struct Promise;
  std::shared_ptr<const Block> block_;
  std::shared_ptr<Promise> later_;
};

}  // namespace zuvek
