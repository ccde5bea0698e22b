// A UART's receive or transmit FIFO, held in place as the chip holds it: the
// UART looks at it at every register access, and a send goes through it byte
// by byte, so it takes no allocation and no indirection.
#pragma once
#include <array>
#include <cstddef>

namespace pc {

template <typename T, size_t N>
class UartFifo {
  static_assert((N & (N - 1)) == 0, "a power of two, so that wrapping is a mask");

 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // Entry i from the front (0 is the oldest).
  T& operator[](size_t i) { return items_[(head_ + i) & (N - 1)]; }
  const T& operator[](size_t i) const { return items_[(head_ + i) & (N - 1)]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  // The caller keeps within N entries, as the chip does.
  void push_back(const T& item) {
    (*this)[size_] = item;
    ++size_;
  }
  void pop_front() {
    head_ = (head_ + 1) & (N - 1);
    --size_;
  }
  void clear() { head_ = size_ = 0; }

 private:
  std::array<T, N> items_{};
  size_t head_ = 0, size_ = 0;
};

}  // namespace pc
