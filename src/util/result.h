// Result<T>: a value or an error text. Errors that cross the command surface are texts,
// word for word what the user or the page is shown, so the error side is a plain string.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarnik {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}      // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : failed_(true), error_(std::move(e.text)) {}  // NOLINT
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  bool failed_ = false;
  std::string error_;
};

using Status = Result<void>;

}  // namespace tarnik

// Propagates the error of an expression yielding Result<...>; evaluates to nothing.
#define TARNIK_TRY(expr)                                                        \
  do {                                                                          \
    auto tarnik_try_result_ = (expr);                                           \
    if (!tarnik_try_result_) return std::move(tarnik_try_result_).take_error(); \
  } while (0)

#define TARNIK_CONCAT_(a, b) a##b
#define TARNIK_CONCAT(a, b) TARNIK_CONCAT_(a, b)

// Propagates the error of an expression yielding Result<T>, or assigns its value:
//   TARNIK_TRY_ASSIGN(auto st, Stmt::prepare(conn, sql));
//   TARNIK_TRY_ASSIGN(stats.count, count_rows());
// Expands to more than one statement: not for the body of an unbraced if or loop.
// lhs and tmp name what is declared or assigned: they cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TARNIK_TRY_ASSIGN(lhs, expr) TARNIK_TRY_ASSIGN_(TARNIK_CONCAT(tarnik_try_value_, __LINE__), lhs, expr)
#define TARNIK_TRY_ASSIGN_(tmp, lhs, expr)      \
  auto tmp = (expr);                            \
  if (!tmp) return std::move(tmp).take_error(); \
  lhs = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
