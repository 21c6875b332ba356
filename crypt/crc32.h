// CRC-32: the standard reflected CRC-32 (polynomial 0xEDB88320) as a running value. Start with
// 0xFFFFFFFF and complement the result where a stored CRC is compared; nothing here inverts it.
// Every checksum of the system uses it: headers, entry data, split parts, catalog keys, filters.
#ifndef KEX_CRYPT_CRC32_H
#define KEX_CRYPT_CRC32_H

#include <cstddef>
#include <cstdint>

// Continues the running value `start` over `length` bytes of `data`.
uint32_t Crc32(uint32_t start, const void* data, size_t length);

// Builds the tables if they are not built yet (Crc32 also does so on first use).
void InitCrc32Table();

#endif
