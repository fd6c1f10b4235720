#include "platform/protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/paths.h"

namespace zuvek {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Identifies the layout: magic, nonce, cipher text, tag. The magic is also authenticated.
constexpr std::array<uint8_t, 4> kMagic = {'Z', 'V', 'P', '1'};

// Wiped when it goes out of scope.
struct Key {
  std::array<uint8_t, kKeySize> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Opens the key file if it is a regular file (not followed through a link, and without
// waiting on a FIFO) of exactly a key's length; -1 with `problem` set otherwise.
int OpenKeyFile(const std::string& keyFile, const char*& problem) {
  int fd;
  do {
    fd = open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    problem = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "it is not a regular file";
  } else if (st.st_size != static_cast<off_t>(kKeySize)) {
    // A key file of another length is not ours; refuse it rather than guess.
    problem = "it is not 32 bytes long";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

bool ReadKey(const std::string& keyFile, Key& key) {
  const char* problem = nullptr;
  int fd = OpenKeyFile(keyFile, problem);
  if (fd < 0) return false;
  size_t got = 0;
  uint8_t extra;
  bool ok = true;
  while (got < kKeySize) {
    ssize_t n = read(fd, key.bytes.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ok = ok && read(fd, &extra, 1) == 0;
  close(fd);
  return ok;
}

// A new key appears whole or not at all: written to a temporary file, then linked in place,
// which fails if another thread got there first (its key is then used).
bool CreateKey(const std::string& keyFile) {
  std::string folder = keyFile.substr(0, keyFile.find_last_of('/'));
  if (folder.empty() || !MakeFolders(folder, 0700)) return false;
  Key key;
  if (RAND_bytes(key.bytes.data(), kKeySize) != 1) return false;
  std::string temp = keyFile + ".tmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 &&
            write(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && (link(temp.c_str(), keyFile.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return ok;
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

}  // namespace

std::string ProtectionKeyPath() {
  std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + "/protection.key";
}

std::optional<std::vector<uint8_t>> Protect(std::string_view plain, const std::string& keyFile) {
  if (keyFile.empty() || plain.size() > 0xFFFFFF) return std::nullopt;
  Key key;
  if (!ReadKey(keyFile, key) && !(CreateKey(keyFile) && ReadKey(keyFile, key))) {
    return std::nullopt;
  }
  std::vector<uint8_t> sealed(kMagic.size() + kNonceSize + plain.size() + kTagSize);
  std::memcpy(sealed.data(), kMagic.data(), kMagic.size());
  uint8_t* nonce = sealed.data() + kMagic.size();
  uint8_t* body = nonce + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1) return std::nullopt;

  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, kMagic.data(), kMagic.size()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &n, reinterpret_cast<const uint8_t*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) != 1) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::string> Unprotect(std::span<const uint8_t> sealed, const std::string& keyFile) {
  if (keyFile.empty() || sealed.size() < kMagic.size() + kNonceSize + kTagSize ||
      std::memcmp(sealed.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::nullopt;
  }
  Key key;
  if (!ReadKey(keyFile, key)) return std::nullopt;
  const uint8_t* nonce = sealed.data() + kMagic.size();
  const uint8_t* body = nonce + kNonceSize;
  size_t bodySize = sealed.size() - kMagic.size() - kNonceSize - kTagSize;
  std::array<uint8_t, kTagSize> tag;
  std::memcpy(tag.data(), body + bodySize, kTagSize);

  std::string plain(bodySize, '\0');
  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, kMagic.data(), kMagic.size()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &n, body,
                        static_cast<int>(bodySize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + n, &tail) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::optional<std::vector<uint8_t>> Protect(std::string_view plain) {
  return Protect(plain, ProtectionKeyPath());
}

std::string KeyFileProblem(const std::string& keyFile) {
  if (keyFile.empty()) return {};
  struct stat st;
  if (lstat(keyFile.c_str(), &st) != 0 && errno == ENOENT) return {};
  const char* problem = nullptr;
  int fd = OpenKeyFile(keyFile, problem);
  if (fd < 0) return problem;
  close(fd);
  return {};
}

// The whole capacity: a text that shrank, or was moved from, keeps old characters past its end.
void WipeSecret(std::string& text) {
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void WipeSecret(std::u16string& text) {
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

std::optional<std::string> Unprotect(std::span<const uint8_t> sealed) {
  return Unprotect(sealed, ProtectionKeyPath());
}

}  // namespace zuvek
