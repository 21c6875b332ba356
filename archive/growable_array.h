// GrowableArray: a heap array of plain values that grows to the larger of the needed size and
// old capacity + old capacity / 4 + 32 elements. Running out of memory is the fatal
// out-of-memory error. ByteArray holds header bytes, subheader data and comments.
#ifndef KEX_ARCHIVE_GROWABLE_ARRAY_H
#define KEX_ARCHIVE_GROWABLE_ARRAY_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "extract/error_state.h"
#include "platform/heap.h"

template <typename T>
class GrowableArray {
  static_assert(std::is_trivially_copyable<T>::value, "plain values only");

 public:
  GrowableArray() = default;
  ~GrowableArray() { HeapRelease(data_); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  // Sets the size; new elements are zero.
  void Resize(size_t size) {
    if (size > capacity_) Reserve(size);
    if (size > size_) std::memset(static_cast<void*>(data_ + size_), 0, (size - size_) * sizeof(T));
    size_ = size;
  }
  // Adds `count` zero elements at the end.
  void Grow(size_t count) { Resize(size_ + count); }
  void Push(const T& value) {
    Grow(1);
    data_[size_ - 1] = value;
  }
  void Append(const T* values, size_t count) {
    size_t at = size_;
    Grow(count);
    if (count) std::memcpy(static_cast<void*>(data_ + at), values, count * sizeof(T));
  }
  // Size 0; the memory is kept.
  void Clear() { size_ = 0; }
  // Size 0 and the memory given back.
  void Release() {
    HeapRelease(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void Reserve(size_t needed) {
    size_t grown = capacity_ + capacity_ / 4 + 32;
    size_t capacity = needed > grown ? needed : grown;
    if (capacity > size_t(-1) / sizeof(T)) ErrorState::OutOfMemory();
    void* p = HeapResize(data_, capacity * sizeof(T));
    if (!p) ErrorState::OutOfMemory();
    data_ = static_cast<T*>(p);
    capacity_ = capacity;
  }

  T* data_ = nullptr;    // heap block of `capacity_` elements, null while empty
  size_t size_ = 0;      // elements in use
  size_t capacity_ = 0;  // elements allocated
};

using ByteArray = GrowableArray<unsigned char>;

#endif
