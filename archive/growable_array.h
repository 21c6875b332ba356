// GrowableArray: a heap array of plain values that grows to the larger of the needed size and
// old capacity + old capacity / 4 + 32 elements. Running out of memory is the fatal
// out-of-memory error. ByteArray holds header bytes, subheader data and comments.
#ifndef KEX_ARCHIVE_GROWABLE_ARRAY_H
#define KEX_ARCHIVE_GROWABLE_ARRAY_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/heap.h"
#include "run/error_state.h"

template <typename T>
class GrowableArray {
  static_assert(std::is_trivially_copyable<T>::value, "plain values only");

 public:
  GrowableArray() = default;
  ~GrowableArray() { HeapRelease(data); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  T* Data() { return data; }
  const T* Data() const { return data; }
  size_t Size() const { return size; }
  bool Empty() const { return size == 0; }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }

  // Sets the size; new elements are zero.
  void Resize(size_t newSize) {
    if (newSize > capacity) Reserve(newSize);
    if (newSize > size) std::memset(static_cast<void*>(data + size), 0, (newSize - size) * sizeof(T));
    size = newSize;
  }
  // Adds `count` zero elements at the end.
  void Grow(size_t count) { Resize(size + count); }
  void Push(const T& value) {
    Grow(1);
    data[size - 1] = value;
  }
  void Append(const T* values, size_t count) {
    size_t at = size;
    Grow(count);
    if (count) std::memcpy(static_cast<void*>(data + at), values, count * sizeof(T));
  }
  // Size 0; the memory is kept.
  void Clear() { size = 0; }
  // Size 0 and the memory given back.
  void Release() {
    HeapRelease(data);
    data = nullptr;
    size = capacity = 0;
  }

 private:
  void Reserve(size_t needed) {
    size_t grown = capacity + capacity / 4 + 32;
    size_t newCapacity = needed > grown ? needed : grown;
    if (newCapacity > size_t(-1) / sizeof(T)) ErrorState::OutOfMemory();
    void* p = HeapResize(data, newCapacity * sizeof(T));
    if (!p) ErrorState::OutOfMemory();
    data = static_cast<T*>(p);
    capacity = newCapacity;
  }

  T* data = nullptr;     // heap block of `capacity` elements, null while empty
  size_t size = 0;       // elements in use
  size_t capacity = 0;   // elements allocated
};

using ByteArray = GrowableArray<unsigned char>;

#endif
