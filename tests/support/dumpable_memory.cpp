#include "support/dumpable_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/secure_text.h"

namespace zuvek::test {

namespace {

struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  bool readable = false;
  bool leftOutOfDumps = false;
};

std::vector<Mapping> Mappings() {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    Mapping mapping;
    char dash = 0;
    std::string perms;
    std::istringstream header(line);
    if (header >> std::hex >> mapping.start >> dash >> mapping.end >> perms && dash == '-' &&
        perms.size() == 4) {
      mapping.readable = perms[0] == 'r';
      mappings.push_back(mapping);
    } else if (!mappings.empty() && line.rfind("VmFlags:", 0) == 0) {
      mappings.back().leftOutOfDumps = (line + " ").find(" dd ") != std::string::npos;
    }
  }
  return mappings;
}

}  // namespace

size_t CountInDumpableMemory(std::string_view needle) {
  if (needle.empty()) return 0;
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return 0;
  // The window that is read is itself left out, or it would hold what it found.
  constexpr size_t kChunk = 1 << 20;
  SecureBuffer window(kChunk + needle.size());
  size_t found = 0;
  for (const Mapping& mapping : Mappings()) {
    if (!mapping.readable || mapping.leftOutOfDumps) continue;
    size_t kept = 0;  // the tail of the last chunk, for a needle across two chunks
    for (uintptr_t at = mapping.start; at < mapping.end; at += kChunk) {
      const size_t want = std::min<uintptr_t>(kChunk, mapping.end - at);
      const ssize_t got = pread(mem, window.Data() + kept, want, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::string_view text(window.Data(), kept + static_cast<size_t>(got));
      for (size_t hit = text.find(needle); hit != text.npos; hit = text.find(needle, hit + 1)) {
        ++found;
      }
      kept = std::min(text.size(), needle.size() - 1);
      std::memmove(window.Data(), text.data() + text.size() - kept, kept);
    }
  }
  close(mem);
  return found;
}

}  // namespace zuvek::test
