#include "support/small_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuvek::test {
namespace {

constexpr int kCannotMount = 77;
constexpr int kFailed = 1;

std::string Options(int kilobytes) { return "size=" + std::to_string(kilobytes) + "k,mode=0755"; }

}  // namespace

void SmallDisk::Fill() {
  const int fd =
      open((path_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // Ever smaller writes, down to one byte, so that no room is left anywhere.
  char block[4096] = {};
  for (size_t size = sizeof block; size > 0; size /= 2) {
    while (write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

void SmallDisk::FreeUp() { unlink((path_ + "/.filler").c_str()); }

bool SmallDisk::MakeReadOnly(bool readOnly) {
  const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  return mount("tmpfs", path_.c_str(), "tmpfs", flags, nullptr) == 0;
}

SmallDiskRun RunOnSmallDisk(const std::string& mountPoint, int kilobytes,
                            const std::function<void(SmallDisk&)>& body) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return SmallDiskRun::kFailed;
  if (child == 0) {
    // The mounts made here stay in this child's namespace and go with it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, Options(kilobytes).c_str()) != 0) {
      std::fprintf(stderr, "cannot mount a tmpfs in a mount namespace: %s\n", std::strerror(errno));
      _exit(kCannotMount);
    }
    SmallDisk disk(mountPoint);
    body(disk);
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? kFailed : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return SmallDiskRun::kPassed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) return SmallDiskRun::kUnavailable;
  return SmallDiskRun::kFailed;
}

}  // namespace zuvek::test
