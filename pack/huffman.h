// Length-limited Huffman codes for the encoder: optimal code lengths under a maximum length
// (package-merge) and the canonical code words that match the decoder's tables (shorter codes
// first; within one length the lower symbol gets the lower code).
#ifndef KEX_PACK_HUFFMAN_H
#define KEX_PACK_HUFFMAN_H

#include <cstdint>

// Largest alphabet the helpers take (the main code has 299 symbols).
constexpr int kHuffmanMaxSymbols = 320;

// Sets lengths[0..count-1] to optimal code lengths of at most `maxLength` bits for the given
// frequencies; symbols of frequency 0 get length 0. A single used symbol gets length 1.
// Needs count <= kHuffmanMaxSymbols and 2^maxLength >= the number of used symbols.
void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);

// Canonical code words for the lengths (each in the low `lengths[i]` bits, to be sent most
// significant bit first). Returns false when the lengths oversubscribe the code space.
bool BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

// Total bits of coding `freqs` with `lengths` (symbols with a frequency but no length count as
// `missingCost` bits each).
uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count, uint32_t missingCost = 0);

#endif
