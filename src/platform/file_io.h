#pragma once
// Plain descriptor writes shared by the settings store and the chat logs.
#include <string_view>

namespace zuvek {

// Writes every byte, going on after interruptions and short writes. False, with errno set,
// when the descriptor refuses the rest (a write of nothing counts as refused: EIO).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace zuvek
