#include "store/chat_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/locale.h"
#include "support/small_disk.h"

namespace zuvek {
namespace {

namespace fs = std::filesystem;

// A locale with fixed pictures, so file names and headers are known in advance.
class FixedDateLocale final : public LocalePort {
 public:
  std::u16string monthYear = u"-03-24.txt";
  std::u16string longDate = u"Dienstag, 5. M\u00e4rz 2024";

  std::u16string TimeStamp(const std::tm&) override { return u"14:05"; }
  std::u16string LongDate(const std::tm&) override { return longDate; }
  std::u16string MonthYear(const std::tm&, std::u16string_view) override { return monthYear; }
  int CompareNoCase(std::u16string_view a, std::u16string_view b) override {
    return BuiltinLocale().CompareNoCase(a, b);
  }
  int Collate(std::u16string_view a, std::u16string_view b) override {
    return BuiltinLocale().Collate(a, b);
  }
};

class ChatLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zuvek-chatlog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "Logs";
    SetLocale(&locale_);
    SetLogFolder(u"");
  }
  void TearDown() override {
    SetLocale(nullptr);
    SetLogFolder(u"");
    fs::remove_all(root_);
  }

  std::u16string Folder() const { return Utf16(folder_.string()); }
  static std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // How many of this process's descriptors are open on `file`.
  static int Descriptors(const fs::path& file) {
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(fd.path(), error) == file) ++count;
    }
    return count;
  }
  std::set<std::string> FolderEntries(const fs::path& dir) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  FixedDateLocale locale_;
  fs::path root_;
  fs::path folder_;
  const std::string header_ = "* Log file started at Dienstag, 5. M\xC3\xA4rz 2024\r\n";
};

TEST_F(ChatLogTest, FirstLineWritesHeaderLaterLinesAppendBelowIt) {
  EXPECT_FALSE(AppendLogLine(Folder(), u"#chan", u"bob (14:05): hi"));
  EXPECT_FALSE(AppendLogLine(Folder(), u"#chan", u"ann (14:06): hello"));

  const fs::path file = folder_ / "#chan-03-24.txt";
  EXPECT_EQ(ReadFile(file), header_ + "bob (14:05): hi\r\nann (14:06): hello\r\n");
  EXPECT_EQ(FolderEntries(folder_), std::set<std::string>{"#chan-03-24.txt"});

  // The folder and the file hold private conversations.
  struct stat info {};
  ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ChatLogTest, TabNamesInOtherLetterCaseOrOtherMonthsGetTheirOwnFiles) {
  OpenLogFiles files;
  std::tm march{};
  march.tm_year = 124;
  march.tm_mon = 2;
  std::tm april = march;
  april.tm_mon = 3;
  files.Append(Folder(), u"bob", u"one", march);
  files.Append(Folder(), u"Bob", u"other", march);
  locale_.monthYear = u"-04-24.txt";
  files.Append(Folder(), u"bob", u"two", april);
  EXPECT_EQ(ReadFile(folder_ / "bob-03-24.txt"), header_ + "one\r\n");
  EXPECT_EQ(ReadFile(folder_ / "Bob-03-24.txt"), header_ + "other\r\n");
  EXPECT_EQ(ReadFile(folder_ / "bob-04-24.txt"), header_ + "two\r\n");
  // The new month closed March's file of that tab only.
  EXPECT_EQ(Descriptors(folder_ / "bob-03-24.txt"), 0);
  EXPECT_EQ(Descriptors(folder_ / "Bob-03-24.txt"), 1);
  EXPECT_EQ(Descriptors(folder_ / "bob-04-24.txt"), 1);
}

// Each line is in the file as soon as it was appended, through one descriptor per tab that
// lives until the tab closes, logging is switched off or the folder changes.
TEST_F(ChatLogTest, TabsFileStaysOpenUntilTheTabTheSettingOrTheFolderChanges) {
  SetLogFolder(Folder());
  const fs::path chan = folder_ / "#chan-03-24.txt";
  const fs::path bob = folder_ / "bob-03-24.txt";
  AppendLogLine(u"#chan", u"one");
  AppendLogLine(u"#chan", u"two");
  AppendLogLine(u"bob", u"hi");
  EXPECT_EQ(ReadFile(chan), header_ + "one\r\ntwo\r\n");
  EXPECT_EQ(Descriptors(chan), 1);
  EXPECT_EQ(Descriptors(bob), 1);

  CloseLogFile(u"#CHAN");  // tabs match without regard to letter case
  EXPECT_EQ(Descriptors(chan), 0);
  EXPECT_EQ(Descriptors(bob), 1);
  AppendLogLine(u"#chan", u"three");  // the tab opened again continues the month's file
  EXPECT_EQ(ReadFile(chan), header_ + "one\r\ntwo\r\nthree\r\n");

  CloseLogFiles();
  EXPECT_EQ(Descriptors(chan) + Descriptors(bob), 0);

  AppendLogLine(u"bob", u"again");
  EXPECT_EQ(Descriptors(bob), 1);
  SetLogFolder(Utf16((root_ / "Other").string()));
  EXPECT_EQ(Descriptors(bob), 0);
  AppendLogLine(u"bob", u"elsewhere");
  EXPECT_EQ(ReadFile(bob), header_ + "hi\r\nagain\r\n");
  EXPECT_EQ(ReadFile(root_ / "Other" / "bob-03-24.txt"), header_ + "elsewhere\r\n");
}

TEST_F(ChatLogTest, FileDeletedMeanwhileStartsAnew) {
  OpenLogFiles files;
  std::tm now{};
  now.tm_year = 124;
  now.tm_mon = 2;
  now.tm_mday = 5;
  files.Append(Folder(), u"bob", u"one", now);
  fs::remove_all(folder_);
  ++now.tm_sec;
  files.Append(Folder(), u"bob", u"two", now);
  EXPECT_EQ(ReadFile(folder_ / "bob-03-24.txt"), header_ + "two\r\n");
}

TEST_F(ChatLogTest, NonAsciiTextAndDateAreWholeUtf8) {
  AppendLogLine(Folder(), u"#\u043a\u0430\u043d\u0430\u043b", u"\u00e9t\u00e9 \U0001F600 \u4e2d");
  EXPECT_EQ(ReadFile(folder_ / "#\xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB-03-24.txt"),
            header_ + "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD\r\n");
}

TEST_F(ChatLogTest, EmptyLineWritesNothingAtAll) {
  EXPECT_FALSE(AppendLogLine(Folder(), u"#chan", u""));
  EXPECT_FALSE(fs::exists(folder_));  // not even the folder or a header

  AppendLogLine(Folder(), u"#chan", u"x");
  AppendLogLine(Folder(), u"#chan", u"");
  EXPECT_EQ(ReadFile(folder_ / "#chan-03-24.txt"), header_ + "x\r\n");
}

TEST_F(ChatLogTest, ForbiddenCharactersBecomeUnderscores) {
  struct Case {
    std::u16string tab;
    std::u16string component;
  };
  const Case cases[] = {
      {u"#chan", u"#chan"},
      {u"ni\\ck", u"ni_ck"},
      {u"a|b", u"a_b"},
      {u"a/b", u"a_b"},
      {u":*?\"<>|", u"_______"},
      {std::u16string(u"n\0l", 3), u"n_l"},
      {u"[away]^_`{}", u"[away]^_`{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogFileComponent(c.tab), c.component);
}

TEST_F(ChatLogTest, NicknameWithBackslashOrBarLandsInOneFileInTheFolder) {
  AppendLogLine(Folder(), u"x\\y|z", u"hi");
  AppendLogLine(Folder(), u"x\\y|z", u"again");
  EXPECT_EQ(FolderEntries(folder_), std::set<std::string>{"x_y_z-03-24.txt"});
  EXPECT_EQ(ReadFile(folder_ / "x_y_z-03-24.txt"), header_ + "hi\r\nagain\r\n");
}

TEST_F(ChatLogTest, NamesThatWouldReachOutsideStayInsideTheFolder) {
  const std::u16string hostile[] = {u"..", u".", u"../../escape", u"..\\..\\other", u"/etc/x", u""};
  for (const auto& tab : hostile) AppendLogLine(Folder(), tab, u"line");
  // The locale port is outside input too: a date part of its own must not escape either.
  // (Closing the files makes the next lines open theirs anew, as in a new month.)
  CloseLogFiles();
  locale_.monthYear = u"/../../month";
  AppendLogLine(Folder(), u"bob", u"line");
  CloseLogFiles();
  locale_.monthYear = u"";
  for (const auto& tab : {u"..", u""}) AppendLogLine(Folder(), tab, u"line");

  EXPECT_EQ(FolderEntries(root_), std::set<std::string>{"Logs"});
  const std::set<std::string> expected = {"..-03-24.txt",
                                          ".-03-24.txt",
                                          ".._.._escape-03-24.txt",
                                          ".._.._other-03-24.txt",
                                          "_etc_x-03-24.txt",
                                          "-03-24.txt",
                                          "bob_.._.._month",
                                          "__",
                                          "_"};
  EXPECT_EQ(FolderEntries(folder_), expected);
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(ReadFile(entry.path()), header_ + "line\r\n") << entry.path();
  }
}

TEST_F(ChatLogTest, OverlongNameIsCutToAFileNameTheSystemTakes) {
  std::u16string tab = u"#";
  for (int i = 0; i < 200; ++i) tab += u"\u00e4";  // 401 bytes in UTF-8
  AppendLogLine(Folder(), tab, u"kept");
  const auto names = FolderEntries(folder_);
  ASSERT_EQ(names.size(), 1u);
  const std::string name = *names.begin();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with("\xC3\xA4-03-24.txt")) << "cut inside a character";
  EXPECT_EQ(ReadFile(folder_ / name), header_ + "kept\r\n");
}

TEST_F(ChatLogTest, UnusableFolderLosesOnlyThatLine) {
  // A regular file where the folder should be: refused to root as well.
  { std::ofstream(folder_) << "not a folder"; }
  const std::optional<LogWriteFailure> lost = AppendLogLine(Folder(), u"#chan", u"lost");
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->path, (folder_ / "#chan-03-24.txt").string());
  EXPECT_EQ(lost->reason, "Not a directory");
  EXPECT_EQ(ReadFile(folder_), "not a folder");

  fs::remove(folder_);
  EXPECT_FALSE(AppendLogLine(Folder(), u"#chan", u"kept"));
  EXPECT_EQ(ReadFile(folder_ / "#chan-03-24.txt"), header_ + "kept\r\n");
}

// A full disk: a line that does not fit is taken back whole; the tab's first lost line is told,
// the rest of the spell is not; each new line tries again, and after a line is written a new
// failure is told again.
TEST_F(ChatLogTest, FullDiskLosesWholeLinesAndTellsOncePerSpell) {
  const fs::path disk = root_ / "disk";
  fs::create_directory(disk);
  const test::SmallDiskRun run =
      test::RunOnSmallDisk(disk.string(), 64, [&](test::SmallDisk& small) {
        const std::u16string folder = Utf16((disk / "Logs").string());
        const fs::path chan = disk / "Logs" / "#chan-03-24.txt";
        const std::tm now{};
        // More than the room left in the file's last page, so the write starts and stops short.
        const std::u16string longLine(6000, u'x');
        OpenLogFiles files;
        ASSERT_FALSE(files.Append(folder, u"#chan", u"first", now));
        small.Fill();
        const std::optional<LogWriteFailure> lost = files.Append(folder, u"#chan", longLine, now);
        ASSERT_TRUE(lost.has_value());
        EXPECT_EQ(lost->path, chan.string());
        EXPECT_EQ(lost->reason, "No space left on device");
        EXPECT_EQ(ReadFile(chan), header_ + "first\r\n");
        EXPECT_FALSE(files.Append(folder, u"#chan", longLine, now)) << "told once a spell";
        EXPECT_EQ(ReadFile(chan), header_ + "first\r\n");
        // A new file that cannot take its header is not left without one.
        EXPECT_TRUE(files.Append(folder, u"bob", longLine, now).has_value());
        EXPECT_FALSE(fs::exists(disk / "Logs" / "bob-03-24.txt"));

        small.FreeUp();
        EXPECT_FALSE(files.Append(folder, u"#chan", u"second", now));
        EXPECT_FALSE(files.Append(folder, u"bob", u"hi", now));
        EXPECT_EQ(ReadFile(chan), header_ + "first\r\nsecond\r\n");
        EXPECT_EQ(ReadFile(disk / "Logs" / "bob-03-24.txt"), header_ + "hi\r\n");
        small.Fill();
        EXPECT_TRUE(files.Append(folder, u"#chan", longLine, now).has_value()) << "a new spell";
        EXPECT_EQ(ReadFile(chan), header_ + "first\r\nsecond\r\n");
      });
  if (run == test::SmallDiskRun::kUnavailable) GTEST_SKIP() << test::kNoSmallDisk;
  EXPECT_EQ(run, test::SmallDiskRun::kPassed);
}

// A folder that cannot be written (root ignores modes, a read-only disk does not), and one
// that was removed with its parent: told, and written again once it can be.
TEST_F(ChatLogTest, UnwritableOrRemovedFolderIsToldAndTriedAgain) {
  const fs::path disk = root_ / "disk";
  fs::create_directory(disk);
  const test::SmallDiskRun run =
      test::RunOnSmallDisk(disk.string(), 64, [&](test::SmallDisk& small) {
        const std::u16string folder = Utf16((disk / "Logs").string());
        const std::tm now{};
        OpenLogFiles files;
        ASSERT_FALSE(files.Append(folder, u"#chan", u"first", now));
        files.CloseAll();
        ASSERT_TRUE(small.MakeReadOnly(true)) << std::strerror(errno);
        const std::optional<LogWriteFailure> lost = files.Append(folder, u"#chan", u"lost", now);
        ASSERT_TRUE(lost.has_value());
        EXPECT_EQ(lost->reason, "Read-only file system");
        EXPECT_FALSE(files.Append(folder, u"#chan", u"lost too", now));
        ASSERT_TRUE(small.MakeReadOnly(false)) << std::strerror(errno);
        EXPECT_FALSE(files.Append(folder, u"#chan", u"back", now));
        EXPECT_EQ(ReadFile(disk / "Logs" / "#chan-03-24.txt"), header_ + "first\r\nback\r\n");
      });
  if (run == test::SmallDiskRun::kUnavailable) GTEST_SKIP() << test::kNoSmallDisk;
  EXPECT_EQ(run, test::SmallDiskRun::kPassed);

  const fs::path parent = root_ / "removed";
  const std::u16string folder = Utf16((parent / "Logs").string());
  fs::create_directory(parent);
  OpenLogFiles files;
  std::tm now{};
  ASSERT_FALSE(files.Append(folder, u"#chan", u"first", now));
  fs::remove_all(parent);
  now.tm_sec = 1;  // the next second looks at the open file again
  const std::optional<LogWriteFailure> lost = files.Append(folder, u"#chan", u"lost", now);
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->reason, "No such file or directory");
  fs::create_directory(parent);
  EXPECT_FALSE(files.Append(folder, u"#chan", u"again", now));
  EXPECT_EQ(ReadFile(parent / "Logs" / "#chan-03-24.txt"), header_ + "again\r\n");
}

TEST_F(ChatLogTest, OnlyOneFolderLevelIsCreated) {
  const fs::path deep = root_ / "missing" / "Logs";
  EXPECT_TRUE(AppendLogLine(Utf16(deep.string()), u"#chan", u"lost").has_value());
  EXPECT_FALSE(fs::exists(root_ / "missing"));
  EXPECT_FALSE(OpenLogFile(Utf16(deep.string()), u"#chan").has_value());
}

TEST_F(ChatLogTest, ExistingFileIsContinuedWithoutAHeader) {
  fs::create_directory(folder_);
  { std::ofstream(folder_ / "#chan-03-24.txt", std::ios::binary) << "older\r\n"; }
  AppendLogLine(Folder(), u"#chan", u"newer");
  EXPECT_EQ(ReadFile(folder_ / "#chan-03-24.txt"), "older\r\nnewer\r\n");
}

TEST_F(ChatLogTest, ApplicationFolderIsUsedAndEmptyFolderLogsNothing) {
  EXPECT_FALSE(OpenLogFile(u"", u"#chan").has_value());
  EXPECT_FALSE(AppendLogLine(u"#chan", u"nowhere")) << "no folder is no failure";

  SetLogFolder(Folder());
  EXPECT_EQ(LogFolder(), Folder());
  AppendLogLine(u"#chan", u"here");
  EXPECT_EQ(ReadFile(folder_ / "#chan-03-24.txt"), header_ + "here\r\n");
}

}  // namespace
}  // namespace zuvek
