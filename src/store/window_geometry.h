#pragma once
// Where the main window was when the program last ended: its size, position and state, kept
// across runs as the binary value "WindowGeometry" under the program's key, in the window
// system's own format (the store only keeps the bytes).
#include <cstdint>
#include <vector>

namespace zuvek {

// Empty when nothing is kept (the first start) or the value is not binary.
std::vector<uint8_t> LoadWindowGeometry();
// A failure is silent: the next start opens at the default size.
void SaveWindowGeometry(const std::vector<uint8_t>& geometry);

}  // namespace zuvek
