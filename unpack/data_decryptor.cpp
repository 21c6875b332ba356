// DataDecryptor until the encryption code arrives: the key is only noted and the bytes are
// passed through, so encrypted data fails its checksum and encrypted headers fail theirs.
#include "unpack/data_decryptor.h"

void DataDecryptor::SetKey(const char* password, const uint8_t* salt, bool olderThan29,
                           bool preserveInput) {
  keySet = true;
}

void DataDecryptor::DecryptCbc(uint8_t* data, int size) {}
