#pragma once
// The traffic totals kept across runs: "send" and "recv" under the program's registry key.
#include <cstdint>
#include <string>

namespace zuvek {

// Reads the totals (a missing value is created with 0) and zeroes the run counters.
void LoadCounters();
// Writes both totals; a failure is silent and the next save tries again.
void SaveCounters();

// A count as the traffic dialog shows it: whole kilobytes, the remainder dropped ("2 KB").
std::u16string FormatKilobytes(uint32_t count);

}  // namespace zuvek
