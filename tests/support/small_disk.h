#pragma once
// A small disk that can be filled, or made read-only, without touching the machine's own: a
// tmpfs mounted in a mount namespace of a forked child, seen by that child alone. Needs root
// (CI runs the tests as root); elsewhere the test is skipped with the reason.
#include <functional>
#include <string>
#include <utility>

namespace zuvek::test {

class SmallDisk {
 public:
  explicit SmallDisk(std::string path) : path_(std::move(path)) {}
  // In the child: fills what is left of the disk with a file of its own (FreeUp removes it).
  void Fill();
  void FreeUp();
  // In the child: remounts the disk read-only, or writable again. False (errno) on failure.
  bool MakeReadOnly(bool readOnly);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

enum class SmallDiskRun { kPassed, kFailed, kUnavailable };
inline constexpr const char* kNoSmallDisk =
    "mounting a tmpfs in a mount namespace is not permitted here (it needs root)";

// Mounts a tmpfs of `kilobytes` at the existing folder `mountPoint` in a child process and
// runs `body` there. GoogleTest assertions in `body` print from the child, which reports by
// its exit code whether one failed:
//   const SmallDiskRun run = RunOnSmallDisk(...);
//   if (run == SmallDiskRun::kUnavailable) GTEST_SKIP() << kNoSmallDisk;
//   EXPECT_EQ(run, SmallDiskRun::kPassed);
SmallDiskRun RunOnSmallDisk(const std::string& mountPoint, int kilobytes,
                            const std::function<void(SmallDisk&)>& body);

}  // namespace zuvek::test
