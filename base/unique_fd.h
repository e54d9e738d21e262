// The one owner of a file descriptor: it closes the descriptor when it goes, and moves but never
// copies. Header only, with no exception and no run-time type information, so that the launcher,
// which links the C library alone, uses it too.
#pragma once

#include <unistd.h>

namespace ruvo {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `descriptor`, which may be -1 (a failed open, say): then it owns nothing.
  explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

  // Gives the descriptor up without closing it; the caller closes it.
  int release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

  // Closes the descriptor held and takes `descriptor` instead.
  void reset(int descriptor = -1) {
    if (descriptor_ >= 0 && descriptor_ != descriptor) ::close(descriptor_);
    descriptor_ = descriptor;
  }

 private:
  int descriptor_ = -1;
};

}  // namespace ruvo
