// CRsaEncryptor: the RSA public key of the application server, read from PEM text, and the
// PKCS#1 v1.5 encryption that wraps a session key for it.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/owners.h"

namespace formats {

class CRsaEncryptor {
 public:
  // Reads an RSA public key from PEM text, either the SubjectPublicKeyInfo form ("PUBLIC
  // KEY") or the PKCS#1 form ("RSA PUBLIC KEY"). Returns 1 when a key was read, 0 otherwise
  // (an empty text, another key type, anything unreadable); a failed load forgets the key.
  int LoadPublicKey(std::string_view pem);
  bool HasKey() const { return static_cast<bool>(key_); }
  // PKCS#1 v1.5 encryption of the bytes: 1 and the output (as long as the modulus), or 0.
  int Encrypt(std::span<const uint8_t> data, std::vector<uint8_t>* output) const;

 private:
  support::UniqueWith<EVP_PKEY, EVP_PKEY_free> key_;
};

}  // namespace formats
