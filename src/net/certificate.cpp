/*
 * Builds a self-signed TLS certificate with OpenSSL and writes it and its key as PEM text, or
 * checks that a given text can be read as one. OpenSSL objects are held by own, which frees them
 * on every way out, and check turns a failed call into an Error.
 */
#include "net/certificate.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace pos::net {
namespace {

void check(bool succeeded) {
  if (succeeded) return;
  // Reports the oldest queued error, then empties the queue so that a later failure does not
  // report a leftover of this one.
  const char* reason = ERR_reason_error_string(ERR_get_error());
  ERR_clear_error();
  throw Error(std::string("certificate error: ") + (reason != nullptr ? reason : "unknown"));
}

template <class Object, class Free>
auto own(Object* object, Free free) {
  check(object != nullptr);
  return std::unique_ptr<Object, Free>(object, free);
}

void set_names(X509* certificate, const std::string& dns_name) {
  // Points into the certificate, so the entry added below changes it directly and nothing is freed
  // here.
  X509_NAME* subject = X509_get_subject_name(certificate);
  const auto* title = reinterpret_cast<const unsigned char*>("Brimvale POS coordinator");
  check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, title, -1, -1, 0) == 1);
  // Copies the subject, so it must follow the entry above for issuer and subject to be equal.
  check(X509_set_issuer_name(certificate, subject) == 1);

  const auto names = own(GENERAL_NAMES_new(), GENERAL_NAMES_free);
  auto name =
      own(a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_DNS, dns_name.c_str(), 0), GENERAL_NAME_free);
  // The list owns the name from here and frees it with itself; a second owner would free it twice.
  check(sk_GENERAL_NAME_push(names.get(), name.release()) > 0);
  check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1);
}

void set_random_serial(X509* certificate) {
  std::uint64_t serial = 0;
  check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1);
  // Setting the lowest bit keeps the serial from being zero: a random 0 becomes 1, and 6 becomes
  // 7.
  check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial | 1) == 1);
}

// What `write` puts into a buffer, with CR LF line ends.
template <class Write>
std::string pem_text(Write write) {
  const auto buffer = own(BIO_new(BIO_s_mem()), BIO_free);
  check(write(buffer.get()) == 1);
  char* bytes = nullptr;
  // The bytes belong to the buffer and have no terminating zero, so they are read by length while
  // it lives.
  const auto size = static_cast<std::size_t>(BIO_get_mem_data(buffer.get(), &bytes));
  std::string text;
  for (const char letter : std::string_view(bytes, size)) {
    if (letter == '\n') text += '\r';
    text += letter;
  }
  return text;
}

}  // namespace

TlsIdentity generate_self_signed(const std::string& dns_name) {
  const auto key = own(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const auto owned = own(X509_new(), X509_free);
  X509* certificate = owned.get();
  check(X509_set_version(certificate, X509_VERSION_3) == 1);
  set_random_serial(certificate);
  set_names(certificate, dns_name);
  check(ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate), "19750101000000Z") == 1);
  check(ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), "40960101000000Z") == 1);
  check(X509_set_pubkey(certificate, key.get()) == 1);
  // Must come last, as the signature covers all the fields set above.
  check(X509_sign(certificate, key.get(), EVP_sha256()) > 0);

  return {pem_text([&](BIO* out) { return PEM_write_bio_X509(out, certificate); }), pem_text([&](BIO* out) {
            return PEM_write_bio_PKCS8PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
          })};
}

void check_certificate(const std::string& certificate_pem) {
  const auto text =
      own(BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())), BIO_free);
  // The parsed certificate is freed at once; only a failure to read it matters.
  own(PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr), X509_free);
}

}  // namespace pos::net
