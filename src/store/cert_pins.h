#pragma once
// Certificates the user chose to trust, one per server: kept under the key
// Software\Zuvek\CertPins, one string value per "host:port" (the host in lower case, an IPv6
// address in brackets), holding the certificate's SHA-256 fingerprint as the TLS layer
// writes it ("AB:CD:...").
#include <cstdint>
#include <string>
#include <string_view>

namespace zuvek {

inline constexpr const char16_t* kCertPinsKey = u"Software\\Zuvek\\CertPins";

// "irc.example.org:6697", "[::1]:6697": the value's name, and how the server is named to the
// user when it is asked about it.
std::string CertPinName(std::string_view host, uint16_t port);

// The fingerprint trusted for the server; empty when there is none.
std::string FindCertPin(std::string_view host, uint16_t port);
// False when the settings could not take it.
bool StoreCertPin(std::string_view host, uint16_t port, std::string_view fingerprint);
void ForgetCertPin(std::string_view host, uint16_t port);

}  // namespace zuvek
