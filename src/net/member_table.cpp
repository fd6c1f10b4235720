#include "net/member_table.h"

#include <algorithm>

namespace zuvek {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StatusPrefixes::Parse(std::string_view value) {
  if (value.empty()) {  // the server has no membership prefixes at all
    modes_.clear();
    symbols_.clear();
    return true;
  }
  if (value.front() != '(') return false;
  const size_t close = value.find(')');
  if (close == std::string_view::npos) return false;
  const std::string_view modes = value.substr(1, close - 1);
  const std::string_view symbols = value.substr(close + 1);
  if (modes.size() != symbols.size()) return false;
  modes_ = modes;
  symbols_ = symbols;
  return true;
}

void StatusPrefixes::Reset() {
  modes_ = "ov";
  symbols_ = "@+";
}

char StatusPrefixes::SymbolOfMode(char mode) const {
  const size_t at = modes_.find(mode);
  return at == std::string::npos ? '\0' : symbols_[at];
}

std::string StatusPrefixes::Changed(std::string_view status, char symbol, bool adding) const {
  std::string out;
  for (char known : symbols_) {
    const bool has = known == symbol ? adding : status.find(known) != std::string_view::npos;
    if (has) out += known;
  }
  return out;
}

uint8_t StatusPrefixes::FlagsOf(std::string_view status) const {
  uint8_t flags = 0;
  const size_t operatorAt = modes_.find('o');
  for (char symbol : status) {
    const size_t at = symbols_.find(symbol);
    if (at == std::string::npos) continue;
    if (operatorAt != std::string::npos && at <= operatorAt) flags |= kMemberOperator;
    if (modes_[at] == 'v') flags |= kMemberVoice;
  }
  return flags;
}

void MemberTable::Clear() {
  channels_.clear();
  nicks_.clear();
  present_ = false;
}

MemberEntry* MemberTable::Find(std::string_view channel, std::string_view nick) {
  const auto found = channels_.find(channel);
  if (found == channels_.end()) return nullptr;
  const auto member = found->second.byNick.find(nick);
  return member == found->second.byNick.end() ? nullptr : &member->second->entry;
}

MemberEntry* MemberTable::Add(std::string_view channel, std::string_view nick) {
  auto found = channels_.find(channel);
  if (found == channels_.end()) found = channels_.emplace(std::string(channel), Channel{}).first;
  Channel& place = found->second;
  if (place.byNick.contains(nick)) return nullptr;
  Node& node = place.members.emplace_back(
      Node{MemberEntry{std::string(nick), found->first, 0, {}}, nextOrder_++});
  place.byNick.emplace(node.entry.nick, std::prev(place.members.end()));
  auto ofNick = nicks_.find(nick);
  if (ofNick == nicks_.end()) ofNick = nicks_.emplace(std::string(nick), Nick{}).first;
  ofNick->second.nodes.push_back(&node);
  return &node.entry;
}

void MemberTable::UnlinkNick(Node& node) {
  const auto ofNick = nicks_.find(node.entry.nick);
  if (ofNick == nicks_.end()) return;
  std::erase(ofNick->second.nodes, &node);
  if (ofNick->second.nodes.empty()) nicks_.erase(ofNick);
}

void MemberTable::Unlink(Channel& channel, std::list<Node>::iterator node) {
  UnlinkNick(*node);
  channel.byNick.erase(node->entry.nick);
  channel.members.erase(node);
}

bool MemberTable::Remove(std::string_view channel, std::string_view nick) {
  const auto found = channels_.find(channel);
  if (found == channels_.end()) return false;
  const auto member = found->second.byNick.find(nick);
  if (member == found->second.byNick.end()) return false;
  Unlink(found->second, member->second);
  if (found->second.members.empty()) channels_.erase(found);
  return true;
}

void MemberTable::RemoveChannel(std::string_view channel) {
  const auto found = channels_.find(channel);
  if (found == channels_.end()) return;
  for (Node& node : found->second.members) UnlinkNick(node);
  channels_.erase(found);
}

void MemberTable::RenameNick(std::string_view from, std::string_view to) {
  if (from == to) return;
  const auto found = nicks_.find(from);
  if (found == nicks_.end()) return;
  const std::vector<Node*> renamed = std::move(found->second.nodes);
  MemberState state = std::move(found->second.state);
  nicks_.erase(found);

  std::vector<Node*> kept;
  for (Node* node : renamed) {
    Channel& channel = channels_.find(node->entry.channel)->second;
    const auto self = channel.byNick.find(std::string_view(node->entry.nick));
    const auto position = self->second;
    channel.byNick.erase(self);
    if (channel.byNick.contains(to)) {
      channel.members.erase(position);  // `to` is there, so the channel stays
      continue;
    }
    node->entry.nick = to;
    channel.byNick.emplace(node->entry.nick, position);
    kept.push_back(node);
  }
  // The user who took the name is the one the state is about, wherever `to` was recorded.
  auto target = nicks_.find(to);
  if (target == nicks_.end()) {
    nicks_.emplace(std::string(to), Nick{std::move(kept), std::move(state)});
    return;
  }
  target->second.state = std::move(state);
  std::vector<Node*> merged;
  merged.reserve(target->second.nodes.size() + kept.size());
  std::merge(target->second.nodes.begin(), target->second.nodes.end(), kept.begin(), kept.end(),
             std::back_inserter(merged),
             [](const Node* a, const Node* b) { return a->order < b->order; });
  target->second.nodes = std::move(merged);
}

MemberState* MemberTable::StateOfNick(std::string_view nick) {
  const auto found = nicks_.find(nick);
  return found == nicks_.end() ? nullptr : &found->second.state;
}

const MemberState* MemberTable::StateOfNick(std::string_view nick) const {
  const auto found = nicks_.find(nick);
  return found == nicks_.end() ? nullptr : &found->second.state;
}

const MemberEntry* MemberTable::FirstOfNick(std::string_view nick) const {
  const auto found = nicks_.find(nick);
  return found == nicks_.end() ? nullptr : &found->second.nodes.front()->entry;
}

std::vector<const MemberEntry*> MemberTable::OfNick(std::string_view nick) const {
  std::vector<const MemberEntry*> out;
  const auto found = nicks_.find(nick);
  if (found == nicks_.end()) return out;
  for (const Node* node : found->second.nodes) out.push_back(&node->entry);
  return out;
}

std::vector<const MemberEntry*> MemberTable::OfChannelNoCase(std::string_view channel) const {
  std::vector<const Node*> nodes;
  int channels = 0;
  for (const auto& [name, place] : channels_) {
    if (!EqualsNoCase(name, channel)) continue;
    ++channels;
    for (const Node& node : place.members) nodes.push_back(&node);
  }
  // Names that differ only in case are kept apart; their entries still come in table order.
  if (channels > 1) {
    std::sort(nodes.begin(), nodes.end(),
              [](const Node* a, const Node* b) { return a->order < b->order; });
  }
  std::vector<const MemberEntry*> out;
  out.reserve(nodes.size());
  for (const Node* node : nodes) out.push_back(&node->entry);
  return out;
}

std::vector<MemberEntry> MemberTable::Entries() const {
  std::vector<const Node*> nodes;
  for (const auto& [name, place] : channels_) {
    for (const Node& node : place.members) nodes.push_back(&node);
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const Node* a, const Node* b) { return a->order < b->order; });
  std::vector<MemberEntry> out;
  out.reserve(nodes.size());
  for (const Node* node : nodes) out.push_back(node->entry);
  return out;
}

}  // namespace zuvek
