#include "platform/secure_text.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/text_format.h"

namespace zuvek {

namespace {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

SecureBuffer::SecureBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  mapped_ = (size + PageSize() - 1) / PageSize() * PageSize();
  pages_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages_ == MAP_FAILED) {
    pages_ = nullptr;
    size_ = mapped_ = 0;
    throw std::bad_alloc();
  }
  // Left out of core dumps whatever the process's dump setting; kept out of swap where the
  // locked-memory limit allows (without it the pages still stay out of dumps).
  madvise(pages_, mapped_, MADV_DONTDUMP);
  locked_ = mlock(pages_, mapped_) == 0;
}

SecureBuffer::~SecureBuffer() { Release(); }

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : pages_(std::exchange(other.pages_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    pages_ = std::exchange(other.pages_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

void SecureBuffer::Release() {
  if (pages_ == nullptr) return;
  OPENSSL_cleanse(pages_, mapped_);
  if (locked_) munlock(pages_, mapped_);
  munmap(pages_, mapped_);
  pages_ = nullptr;
  size_ = mapped_ = 0;
  locked_ = false;
}

SecretText::SecretText(std::u16string_view text) {
  if (text.empty()) return;
  SecureBuffer buffer(kMaxUtf8PerUnit * text.size());
  const size_t length = EncodeUtf8(text, buffer.Data());
  *this = FromBuffer(std::move(buffer), length);
}

SecretText SecretText::FromUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  SecureBuffer buffer(bytes.size());
  std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  return FromBuffer(std::move(buffer), bytes.size());
}

SecretText SecretText::FromBuffer(SecureBuffer buffer, size_t length) {
  SecretText secret;
  if (length == 0) return secret;
  auto block = std::make_shared<Block>();
  block->length = std::min(length, buffer.Size());
  block->buffer = std::move(buffer);
  secret.block_ = std::move(block);
  return secret;
}

struct SecretText::Promise {
  mutable std::mutex lock;
  std::condition_variable given;
  bool answered = false;
  SecretText text;  // unchanged once answered
};

SecretText SecretText::Later() {
  SecretText secret;
  secret.later_ = std::make_shared<Promise>();
  return secret;
}

void SecretText::Fulfil(const SecretText& text) const {
  if (!later_) return;
  {
    std::lock_guard guard(later_->lock);
    if (later_->answered) return;
    later_->text = text.Pending() ? SecretText{} : text;
    later_->answered = true;
  }
  later_->given.notify_all();
}

bool SecretText::Pending() const {
  if (!later_) return false;
  std::lock_guard guard(later_->lock);
  return !later_->answered;
}

SecretText SecretText::Awaited(std::chrono::milliseconds limit) const {
  if (!later_) return *this;
  std::unique_lock guard(later_->lock);
  if (!later_->given.wait_for(guard, limit, [&] { return later_->answered; })) return {};
  return later_->text;
}

std::string_view SecretText::Utf8() const {
  if (later_) {
    std::lock_guard guard(later_->lock);
    return later_->answered ? later_->text.Utf8() : std::string_view{};
  }
  if (!block_) return {};
  return {block_->buffer.Data(), block_->length};
}

std::u16string SecretText::ToUtf16() const { return Utf8ToUtf16(Utf8()); }

bool operator==(const SecretText& a, std::u16string_view b) {
  if (b.empty() || a.empty()) return a.empty() && b.empty();
  // Compared as UTF-8 in secure pages, so that no clear copy is left behind.
  return a.SameText(SecretText(b));
}

}  // namespace zuvek
