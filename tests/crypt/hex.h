// Hex helpers for the crypto suites: published vectors are written as hex strings.
#ifndef KEX_TESTS_CRYPT_HEX_H
#define KEX_TESTS_CRYPT_HEX_H

#include <cstdint>
#include <string>
#include <vector>

// Converts between bytes and hex text, two digits to a byte with the high half first, so "2b7e"
// gives 0x2b, 0x7e; output is lower case, and expected strings compared with it must be too.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // An odd last digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& data) { return ToHex(data.data(), data.size()); }

#endif
