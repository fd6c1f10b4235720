// Arbitrary input to the reader: random bytes and real traffic cut anywhere, in chunks of every
// size. Nothing may crash or read out of bounds (the sanitizer build checks that), and how the
// bytes are cut into buffers must never change what the reader makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/irc_session.h"
#include "support/fake_event_sink.h"

namespace zuvek {
namespace {

using test::FakeEventSink;
using namespace std::string_literals;

// A recorded exchange with a real network, as a client sees it after joining a channel.
const char kTraffic[] =
    ":irc.example.net NOTICE * :*** Looking up your hostname...\r\n"
    "NOTICE AUTH :*** Checking Ident\r\n"
    "PING :4B3D21A7\r\n"
    ":irc.example.net 001 pat :Welcome to the Example IRC Network pat!pat@host.example\r\n"
    ":irc.example.net 002 pat :Your host is irc.example.net, running version ngircd-26.1\r\n"
    ":irc.example.net 251 pat :There are 1204 users and 3 services on 12 servers\r\n"
    ":irc.example.net 252 pat 9 :operator(s) online\r\n"
    ":irc.example.net 375 pat :- irc.example.net Message of the Day -\r\n"
    ":irc.example.net 372 pat :- Be nice.\r\n"
    ":irc.example.net 376 pat :End of MOTD command\r\n"
    ":pat!pat@host.example JOIN :#zuvek\r\n"
    ":irc.example.net 332 pat #zuvek :Zuvek development | be kind\r\n"
    ":irc.example.net 333 pat #zuvek alice!a@h 1700000000\r\n"
    ":irc.example.net 353 pat = #zuvek :pat @alice +bob carol dave\r\n"
    ":irc.example.net 366 pat #zuvek :End of NAMES list\r\n"
    ":alice!a@alice.example PRIVMSG #zuvek :hi pat, welcome\r\n"
    ":bob!~bob@10.0.0.2 PRIVMSG #zuvek :\x01"
    "ACTION waves\x01\r\n"
    ":carol!c@h PRIVMSG pat :\x01VERSION\x01\r\n"
    ":dave!d@h NICK :david\r\n"
    ":alice!a@alice.example MODE #zuvek +v-o david alice\r\n"
    ":eve!e@h JOIN #zuvek\n"
    ":eve!e@h PART #zuvek :not for me\r\n"
    ":alice!a@alice.example KICK #zuvek bob :flooding\r\n"
    ":alice!a@alice.example TOPIC #zuvek :new topic\r\n"
    ":carol!c@h QUIT :Ping timeout: 240 seconds\r\n"
    ":irc.example.net 311 pat alice a alice.example * :Alice\r\n"
    ":irc.example.net 318 pat alice :End of WHOIS list\r\n"
    ":irc.example.net 433 * pat :Nickname is already in use\r\n"
    "ERROR :Closing Link: pat[host.example] (Quit: bye)\r\n";

class Reader {
 public:
  Reader() : session_(&sink_, 65001) {
    AddIrcHandlers(session_);
    session_.SetOwnNick("pat");
    // Touch every text of every event while it is valid, so a bad pointer shows.
    sink_.onDeliver = [](IrcEvent& event) {
      if (event.rawText) (void)std::strlen(event.rawText);
    };
  }
  void Feed(std::string_view bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      session_.FeedReceived(bytes.substr(at, chunk));
    }
  }
  // Everything the reader made of it: the events and the table.
  std::vector<std::string> Outcome() const {
    auto out = sink_.Descriptions();
    for (const auto& entry : session_.Members()) {
      out.push_back("member " + entry.nick + " " + entry.channel + " " +
                    std::to_string(entry.flags));
    }
    out.push_back("own " + session_.OwnNick());
    return out;
  }

 private:
  FakeEventSink sink_;
  IrcSession session_;
};

TEST(Robustness, RealTrafficInChunksOfEverySizeReadsTheSame) {
  const std::string traffic = kTraffic;
  Reader whole;
  whole.Feed(traffic, traffic.size());
  const auto expected = whole.Outcome();
  ASSERT_GT(expected.size(), 20u);
  for (size_t chunk = 1; chunk <= traffic.size(); ++chunk) {
    Reader reader;
    reader.Feed(traffic, chunk);
    ASSERT_EQ(reader.Outcome(), expected) << "chunks of " << chunk;
  }
}

// Traffic cut off anywhere yields exactly what its complete lines yield.
TEST(Robustness, TruncatedTrafficYieldsItsCompleteLines) {
  const std::string traffic = kTraffic;
  for (size_t length = 0; length <= traffic.size(); ++length) {
    const std::string cut = traffic.substr(0, length);
    const std::string complete = cut.substr(0, cut.rfind('\n') + 1);
    Reader reference;
    reference.Feed(complete, complete.size() + 1);
    Reader reader;
    reader.Feed(cut, 1 + length % 97);
    ASSERT_EQ(reader.Outcome(), reference.Outcome()) << "cut at " << length;
  }
}

TEST(Robustness, RandomBytesInChunksOfEverySize) {
  std::mt19937 random(20240601);
  // Mostly the bytes the parser cares about, so that random lines reach deep into it.
  const std::string alphabet = " :!@#+-ov\r\n\0\x01PRIVMSGJOINQUITMODE353NICKNOTICE"s;
  for (int round = 0; round < 200; ++round) {
    std::string bytes(1 + random() % 3000, '\0');
    for (auto& byte : bytes) {
      byte = random() % 4 == 0 ? static_cast<char>(random() % 256)
                               : alphabet[random() % alphabet.size()];
    }
    Reader whole;
    whole.Feed(bytes, bytes.size());
    const auto expected = whole.Outcome();
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{1023},
                         1 + static_cast<size_t>(random() % 1500)}) {
      Reader reader;
      reader.Feed(bytes, chunk);
      ASSERT_EQ(reader.Outcome(), expected) << "round " << round << ", chunks of " << chunk;
    }
  }
}

TEST(Robustness, RandomLinesBuiltFromRealPieces) {
  std::mt19937 random(7);
  const char* prefixes[] = {"", ":", ":a", ":a!", ":a!b", ":a!b@", ":a!b@c", ":pat!p@h", ":!@ "};
  const char* commands[] = {"PRIVMSG", "NOTICE", "JOIN", "PART", "QUIT", "MODE", "353",
                            "NICK",    "PING",   "001",  "251",  "",     "KICK"};
  const char* params[] = {
      "",        " ",   " #x",      " :#x",  " #x :", " #x +ov a b", " #x -o", " = #x :@a +b c",
      " = #x :", " #x", " pat :hi", " :new", " :",    " #x +v",      " +o a",  " = # :"};
  Reader reader;
  std::string traffic;
  for (int i = 0; i < 20000; ++i) {
    std::string line = prefixes[random() % std::size(prefixes)];
    if (!line.empty()) line += ' ';
    line += commands[random() % std::size(commands)];
    line += params[random() % std::size(params)];
    line += random() % 2 ? "\r\n" : "\n";
    traffic += line;
  }
  reader.Feed(traffic, 1023);
  Reader bytewise;
  bytewise.Feed(traffic, 1);
  EXPECT_EQ(reader.Outcome(), bytewise.Outcome());
}

}  // namespace
}  // namespace zuvek
