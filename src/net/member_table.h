#pragma once
// Who is in which channel with which status: one entry per (nick, channel) pair, in the order
// the reader first saw them. Indexed by channel and by nick, so that a join, part, quit, rename
// or mode change costs the same in a channel of ten users and in one of twenty thousand.
//
// Not locked: the session guards it with its own lock.
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuvek {

// Channel and nickname bytes compared with ASCII letters in either case.
bool EqualsNoCase(std::string_view a, std::string_view b);

constexpr uint8_t kMemberOperator = 4;
constexpr uint8_t kMemberVoice = 1;

struct MemberEntry {
  std::string nick;
  std::string channel;
  uint8_t flags = 0;  // kMemberOperator, kMemberVoice
  // Every status symbol the user has there, highest first, as the server writes them ("@+").
  std::string status;
};

// What is known of a user in every channel at once; it lives while the user has an entry
// anywhere, follows a rename and goes with the last part or the quit.
struct MemberState {
  bool away = false;
  std::string account;  // empty: not logged in, or not known
};

// The server's membership prefixes (PREFIX=(ov)@+): mode letters and their symbols, highest
// first.
class StatusPrefixes {
 public:
  // The value of a PREFIX token, "(qaohv)~&@%+"; false (nothing changed) when malformed.
  bool Parse(std::string_view value);
  void Reset();
  const std::string& Symbols() const { return symbols_; }
  // The symbol of a status mode letter, or 0 when the letter is none.
  char SymbolOfMode(char mode) const;
  // `status` with `symbol` added or taken away, kept in the server's order.
  std::string Changed(std::string_view status, char symbol, bool adding) const;
  // Operator for "o" and every mode listed before it; voice for "v".
  uint8_t FlagsOf(std::string_view status) const;

 private:
  std::string modes_ = "ov";
  std::string symbols_ = "@+";
};

class MemberTable {
 public:
  MemberTable() = default;
  MemberTable(const MemberTable&) = delete;
  MemberTable& operator=(const MemberTable&) = delete;

  // Absent until the first names reply, and again after Clear.
  bool Present() const { return present_; }
  void MakePresent() { present_ = true; }
  void Clear();

  MemberEntry* Find(std::string_view channel, std::string_view nick);
  // Appends an entry unless the pair is recorded already; null when it was.
  MemberEntry* Add(std::string_view channel, std::string_view nick);
  bool Remove(std::string_view channel, std::string_view nick);
  void RemoveChannel(std::string_view channel);
  // Every entry of `from` takes the name `to` and keeps its place; where `to` is already
  // recorded in that channel, the renamed entry goes (one entry per pair).
  void RenameNick(std::string_view from, std::string_view to);

  // Null when `nick` has no entry.
  MemberState* StateOfNick(std::string_view nick);
  const MemberState* StateOfNick(std::string_view nick) const;

  // The first entry of `nick` in table order, or null.
  const MemberEntry* FirstOfNick(std::string_view nick) const;
  // In table order.
  std::vector<const MemberEntry*> OfNick(std::string_view nick) const;
  // The entries of every channel whose name equals `channel` without regard to ASCII case.
  std::vector<const MemberEntry*> OfChannelNoCase(std::string_view channel) const;
  std::vector<MemberEntry> Entries() const;

 private:
  struct Node {
    MemberEntry entry;
    uint64_t order;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Channel {
    std::list<Node> members;
    // Keyed by the node's own nick text, which lives as long as the node.
    std::unordered_map<std::string_view, std::list<Node>::iterator, Hash> byNick;
  };
  struct Nick {
    std::vector<Node*> nodes;  // in table order
    MemberState state;
  };
  void Unlink(Channel& channel, std::list<Node>::iterator node);
  // Takes `node` out of its nick's list; the nick goes with its last node.
  void UnlinkNick(Node& node);

  bool present_ = false;
  uint64_t nextOrder_ = 0;
  std::unordered_map<std::string, Channel, Hash, std::equal_to<>> channels_;
  std::unordered_map<std::string, Nick, Hash, std::equal_to<>> nicks_;
};

}  // namespace zuvek
