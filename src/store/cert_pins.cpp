#include "store/cert_pins.h"

#include "platform/tcp_connect.h"
#include "platform/text_format.h"
#include "store/vo_registry.h"

namespace zuvek {

std::string CertPinName(std::string_view host, uint16_t port) {
  const std::string key = HostKey(host);
  const bool v6 = key.find(':') != std::string::npos;
  return (v6 ? "[" + key + "]" : key) + ":" + std::to_string(port);
}

std::string FindCertPin(std::string_view host, uint16_t port) {
  const std::u16string name = Utf8ToUtf16(CertPinName(host, port));
  CVORegistry registry(RegistryRoot::kCurrentUser, kCertPinsKey);
  if (registry.ValueType(name.c_str()) != RegistryType::kString) return {};
  return Utf16ToUtf8(registry.ReadString(name.c_str()));
}

bool StoreCertPin(std::string_view host, uint16_t port, std::string_view fingerprint) {
  const std::u16string name = Utf8ToUtf16(CertPinName(host, port));
  CVORegistry registry(RegistryRoot::kCurrentUser, kCertPinsKey);
  return registry.WriteString(name.c_str(), Utf8ToUtf16(fingerprint).c_str()) && registry.Flush();
}

void ForgetCertPin(std::string_view host, uint16_t port) {
  const std::u16string name = Utf8ToUtf16(CertPinName(host, port));
  CVORegistry registry(RegistryRoot::kCurrentUser, kCertPinsKey);
  registry.DeleteValue(name.c_str());
}

}  // namespace zuvek
