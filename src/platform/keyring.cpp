#include "platform/keyring.h"

#include <libsecret/secret.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zuvek {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.zuvek.Password";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"id", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Attributes of an item: its id, and its kind when one is given. The texts must outlive it.
GHashTable* Attributes(const std::string& id, const std::string* kind = nullptr) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("id"), const_cast<char*>(id.c_str()));
  if (kind != nullptr) {
    g_hash_table_insert(attributes, const_cast<char*>("kind"), const_cast<char*>(kind->c_str()));
  }
  return attributes;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() { g_clear_error(&error); }
  std::string Message(const char* otherwise) const {
    return error != nullptr && error->message != nullptr ? error->message : otherwise;
  }
};

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// One call handed to the keyring's thread. The caller may stop waiting; the job then finishes
// (cancelled) on its own, so it owns everything it uses.
struct Job {
  explicit Job(std::function<KeyringAnswer(GCancellable*)> work)
      : work(std::move(work)), cancellable(g_cancellable_new()) {}
  ~Job() { g_object_unref(cancellable); }
  std::function<KeyringAnswer(GCancellable*)> work;
  GCancellable* cancellable;
  bool done = false;
  KeyringAnswer answer = KeyringAnswer::kUnavailable;
};

class SecretServiceKeyring final : public Keyring {
 public:
  explicit SecretServiceKeyring(std::chrono::milliseconds timeout)
      : timeout_(timeout), worker_([this] { Work(); }) {}

  ~SecretServiceKeyring() override {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
      for (const auto& job : queue_) g_cancellable_cancel(job->cancellable);
      if (running_) g_cancellable_cancel(running_->cancellable);
    }
    wake_.notify_all();
    worker_.join();
    if (service_ != nullptr) g_object_unref(service_);
  }

  KeyringAnswer Store(std::string_view id, std::string_view kind, std::string_view label,
                      const SecretText& secret) override {
    return Run([this, id = std::string(id), kind = std::string(kind), label = std::string(label),
                secret](GCancellable* cancellable) {
      ErrorHolder failure;
      if (!OpenService(cancellable)) return KeyringAnswer::kUnavailable;
      SecretCollection* collection = secret_collection_for_alias_sync(
          service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable,
          &failure.error);
      if (collection == nullptr) {
        return Unavailable(failure.Message("the keyring has no default collection"));
      }
      // A locked keyring would ask the user for its password; the sealed file is used instead.
      if (secret_collection_get_locked(collection)) {
        g_object_unref(collection);
        return Unavailable("the keyring is locked");
      }
      // The secret's own buffer, not a copy; the job holds it until libsecret is done.
      SecretValue* value =
          secret_value_new_full(const_cast<char*>(secret.Utf8().data()),
                                static_cast<gssize>(secret.Utf8().size()), "text/plain",
                                [](gpointer) {});
      GHashTable* attributes = Attributes(id, &kind);
      SecretItem* item =
          secret_item_create_sync(collection, Schema(), attributes, label.c_str(), value,
                                  SECRET_ITEM_CREATE_REPLACE, cancellable, &failure.error);
      g_hash_table_unref(attributes);
      secret_value_unref(value);
      g_object_unref(collection);
      if (item == nullptr) return Unavailable(failure.Message("the keyring refused the item"));
      g_object_unref(item);
      return KeyringAnswer::kDone;
    });
  }

  KeyringAnswer Lookup(std::string_view id, SecretText& secret) override {
    auto found = std::make_shared<SecretText>();
    const KeyringAnswer answer = Run([this, id = std::string(id), found](GCancellable* cancellable) {
      ItemList list;
      if (!Search(id, SECRET_SEARCH_LOAD_SECRETS, cancellable, list)) {
        return KeyringAnswer::kUnavailable;
      }
      if (list.items == nullptr) return KeyringAnswer::kMissing;
      auto* item = static_cast<SecretItem*>(list.items->data);
      SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
      if (value == nullptr) return Unavailable("the keyring is locked");
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      *found = SecretText::FromUtf8(std::string_view(bytes, length));
      secret_value_unref(value);
      return KeyringAnswer::kDone;
    });
    if (answer == KeyringAnswer::kDone) secret = *found;
    return answer;
  }

  KeyringAnswer Remove(std::string_view id) override {
    return Run([this, id = std::string(id)](GCancellable* cancellable) {
      ItemList list;
      if (!Search(id, SECRET_SEARCH_ALL, cancellable, list)) return KeyringAnswer::kUnavailable;
      if (list.items == nullptr) return KeyringAnswer::kMissing;
      for (GList* at = list.items; at != nullptr; at = at->next) {
        ErrorHolder failure;
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret_item_get_locked(item)) return Unavailable("the keyring is locked");
        if (!secret_item_delete_sync(item, cancellable, &failure.error)) {
          return Unavailable(failure.Message("the keyring refused to remove the item"));
        }
      }
      return KeyringAnswer::kDone;
    });
  }

  std::string LastProblem() const override {
    std::lock_guard guard(lock_);
    return problem_;
  }

 private:
  KeyringAnswer Run(std::function<KeyringAnswer(GCancellable*)> work) {
    auto job = std::make_shared<Job>(std::move(work));
    std::unique_lock guard(lock_);
    if (down_) return KeyringAnswer::kUnavailable;
    queue_.push_back(job);
    wake_.notify_all();
    if (!finished_.wait_for(guard, timeout_, [&] { return job->done; })) {
      // A bus that does not answer now will not answer the next call sooner.
      g_cancellable_cancel(job->cancellable);
      down_ = true;
      problem_ = "it did not answer within " + std::to_string(timeout_.count()) + " ms";
      return KeyringAnswer::kUnavailable;
    }
    return job->answer;
  }

  void Work() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      running_ = queue_.front();
      queue_.pop_front();
      guard.unlock();
      const KeyringAnswer answer = running_->work(running_->cancellable);
      guard.lock();
      running_->answer = answer;
      running_->done = true;
      running_.reset();
      finished_.notify_all();
    }
  }

  // Keyring's thread only, like everything below.
  bool OpenService(GCancellable* cancellable) {
    if (service_ != nullptr) return true;
    ErrorHolder failure;
    service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                        cancellable, &failure.error);
    if (service_ == nullptr) {
      Unavailable(failure.Message("no Secret Service"));
      return false;
    }
    // A session bus that goes away takes the keyring with it, not the program.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)),
                                        FALSE);
    return true;
  }

  bool Search(const std::string& id, SecretSearchFlags flags, GCancellable* cancellable,
              ItemList& list) {
    if (!OpenService(cancellable)) return false;
    ErrorHolder failure;
    GHashTable* attributes = Attributes(id);
    list.items = secret_service_search_sync(service_, Schema(), attributes, flags, cancellable,
                                            &failure.error);
    g_hash_table_unref(attributes);
    if (failure.error != nullptr) {
      Unavailable(failure.Message("the keyring refused the search"));
      return false;
    }
    return true;
  }

  KeyringAnswer Unavailable(std::string why) {
    std::lock_guard guard(lock_);
    // A call given up for its time ends cancelled; the reason the caller was told stands.
    if (!down_) problem_ = std::move(why);
    return KeyringAnswer::kUnavailable;
  }

  const std::chrono::milliseconds timeout_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::shared_ptr<Job> running_;
  bool stopping_ = false;
  bool down_ = false;
  std::string problem_;
  SecretService* service_ = nullptr;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<Keyring> OpenSecretServiceKeyring(std::chrono::milliseconds timeout) {
  return std::make_unique<SecretServiceKeyring>(timeout);
}

std::string NewKeyringId() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

}  // namespace zuvek
