#pragma once

#include <string>

namespace pos::net {

// A server's certificate and its unencrypted private key, both as PEM text.
struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

// Makes a P-256 key and a self-signed certificate for one DNS name. It is valid from 1975 to 4096, so that
// a counter with a wrong clock still trusts it.
TlsIdentity generate_self_signed(const std::string& dns_name);

// Throws unless the text holds a PEM certificate.
void check_certificate(const std::string& certificate_pem);

}  // namespace pos::net
