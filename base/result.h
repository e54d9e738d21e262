// A value or an error text: what every fallible routine of the shell returns.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ruvo {

struct Error {
  std::string text;
};

template <typename T = std::monostate>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

inline Result<> success() { return std::monostate{}; }
inline Error failure(std::string text) { return Error{std::move(text)}; }

}  // namespace ruvo

// Returns from the enclosing function with the error of `expression`, a Result, when it failed.
#define RUVO_TRY(expression)                                                      \
  do {                                                                            \
    if (auto ruvo_tried = (expression); !ruvo_tried) {                            \
      return std::move(ruvo_tried).take_error();                                  \
    }                                                                             \
  } while (false)

// Declares `name` as the value of `expression`, a Result, or returns from the enclosing function
// with its error: `RUVO_TRY_VALUE(width, side(args, "width"));` then `width` is the side.
#define RUVO_TRY_VALUE(name, expression)               \
  auto ruvo_result_of_##name = (expression);             \
  if (!ruvo_result_of_##name) {                          \
    return std::move(ruvo_result_of_##name).take_error(); \
  }                                                      \
  auto name = std::move(ruvo_result_of_##name).value()
