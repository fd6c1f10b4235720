#include "store/window_geometry.h"

#include "store/vo_registry.h"

namespace zuvek {
namespace {

constexpr const char16_t* kWindowGeometryValue = u"WindowGeometry";

}  // namespace

std::vector<uint8_t> LoadWindowGeometry() {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  return reg.ReadBinary(kWindowGeometryValue).value_or(std::vector<uint8_t>{});
}

void SaveWindowGeometry(const std::vector<uint8_t>& geometry) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  reg.WriteBinary(kWindowGeometryValue, geometry.data(), geometry.size());
}

}  // namespace zuvek
