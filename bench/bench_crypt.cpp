// Crypto benchmark: SHA-1 throughput, the time of one key derivation (both routes, both SHA-1
// transforms) against the bound set by the machine's SHA-1 throughput, and AES-128 CBC
// throughput (tables and AES instructions). Usage: bench_crypt [SHA1_BYTES_PER_SECOND]; the
// figure comes from `openssl speed sha1` in scripts/bench_crypt.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "pack/aes_encryptor.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Runs `body` until at least `minSeconds` have passed; returns seconds per run (best of 5 sets).
template <typename F>
double Time(F body, double minSeconds = 0.3) {
  double best = 1e30;
  for (int set = 0; set < 5; ++set) {
    int runs = 0;
    Clock::time_point start = Clock::now(), now;
    do {
      body();
      ++runs;
      now = Clock::now();
    } while (Seconds(start, now) < minSeconds / 5);
    best = std::min(best, Seconds(start, now) / runs);
  }
  return best;
}

void BenchSha1(bool portable) {
  Sha1UsePortable(portable);
  std::vector<uint8_t> data(16384, 0x5A);
  uint32_t digest[5];
  double t = Time([&] {
    Sha1 sha;
    sha.Update(data.data(), data.size(), true);
    sha.Final(digest, true);
  });
  std::printf("sha1 %-11s %8.1f MB/s\n", portable ? "portable" : "accelerated", data.size() / t / 1e6);
}

double sha1Bound = 0;  // bytes per second of the reference SHA-1, 0 when not given

void BenchDerivation(bool portable, const char* password, const uint8_t* salt) {
  Sha1UsePortable(portable);
  uint16_t units[128];
  size_t count = std::strlen(password);
  for (size_t i = 0; i < count; ++i) units[i] = uint8_t(password[i]);
  const size_t hashed = size_t(kKdfRounds) * (2 * count + (salt ? 8 : 0) + 3);
  uint8_t key[16], iv[16];
  for (int route = 0; route < 2; ++route) {
    double t = Time([&] {
      if (route == 0)
        DeriveKeyFromUnits(units, count, salt, true, key, iv);
      else
        DeriveKeyFromUnitsByRounds(units, count, salt, true, key, iv);
    });
    std::printf("derive %-11s %-9s %3zu chars: %7.2f ms (%zu bytes hashed, %.1f MB/s)",
                portable ? "portable" : "accelerated", route ? "by-rounds" : "chunked", count,
                t * 1e3, hashed, hashed / t / 1e6);
    if (sha1Bound > 0) {
      const double bound = hashed / sha1Bound;
      std::printf(", bound %.2f ms, ratio %.2f", bound * 1e3, t / bound);
    }
    std::printf("\n");
  }
}

void BenchAes(bool portable) {
  AesUsePortable(portable);
  std::vector<uint8_t> data(1 << 20, 0xA5);
  const uint8_t key[16] = {1, 2, 3, 4}, iv[16] = {5, 6, 7, 8};
  AesDecryptor aes;
  aes.Init(key, iv);
  double t = Time([&] { aes.DecryptCbc(data.data(), int(data.size())); });
  std::printf("aes-cbc-decrypt %-11s %8.1f MB/s\n", portable ? "tables" : "accelerated", data.size() / t / 1e6);
  AesEncryptor enc;
  enc.Init(key, iv);
  t = Time([&] { enc.EncryptCbc(data.data(), data.size()); });
  std::printf("aes-cbc-encrypt %-11s %8.1f MB/s\n", portable ? "tables" : "accelerated", data.size() / t / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) sha1Bound = std::atof(argv[1]);
  const uint8_t salt[8] = {0x5a, 0x17, 0xc0, 0xff, 0xee, 0x0b, 0xad, 0xf0};
  std::printf("sha instructions: %s, aes instructions: %s\n", Sha1UsesAccelerated() ? "yes" : "no",
              AesUsesAccelerated() ? "yes" : "no");
  for (bool portable : {false, true}) BenchSha1(portable);
  for (bool portable : {false, true}) {
    BenchDerivation(portable, "password10", salt);
    BenchDerivation(portable, "correct horse battery staple 0123456789!", salt);
  }
  for (bool portable : {false, true}) BenchAes(portable);
  return 0;
}
