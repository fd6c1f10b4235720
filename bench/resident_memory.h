#pragma once
// What the benchmarks of memory read: the process's resident memory, from /proc.
#include <unistd.h>

#include <fstream>

namespace zuvek::bench {

// Resident memory in bytes.
inline double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

}  // namespace zuvek::bench
