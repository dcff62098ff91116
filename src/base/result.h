// Result<T>: a value or an error (a kind and a text). Errors cross module
// boundaries as values.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

// What a caller may need to tell apart; the text is for the log.
enum class ErrorKind {
  kFailed,        // the operation ran and failed (a store statement, most often)
  kUnavailable,   // what the operation works on could not be opened at all
  kNotFound,      // the record asked for does not exist
  kInvalidInput,  // the caller's input was refused before anything changed
  kBusy,          // another writer held the store past the wait
  kIo,            // reading or writing a file failed
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kFailed;
};

inline Error Err(std::string message, ErrorKind kind = ErrorKind::kFailed) {
  return Error{std::move(message), kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok()
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  // REQUIRES: !ok()
  const std::string& error() const { return std::get<1>(v_).message; }
  ErrorKind kind() const { return std::get<1>(v_).kind; }
  // The whole error, to hand on to the caller's caller.
  const Error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Status: success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // REQUIRES: !ok()
  const std::string& error() const { return error_->message; }
  ErrorKind kind() const { return error_->kind; }
  const Error& failure() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace base
