#pragma once
// What a core dump of this process would hold: the readable mappings that are not marked
// MADV_DONTDUMP, read through /proc/self/mem so that a mapping going away meanwhile is no fault.
#include <cstddef>
#include <string_view>

namespace zuvek::test {

// How often `needle` stands in that memory. Keep the needle itself in a SecretText, or it is
// found in the test's own copy.
size_t CountInDumpableMemory(std::string_view needle);

}  // namespace zuvek::test
