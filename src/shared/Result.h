#pragma once

#include <QString>

#include <cassert>
#include <utility>
#include <variant>

// An error with the text a user may be shown.
struct Error {
    QString message;
};

// A value or an error: how code that can fail reports it, across threads included.
template <class T> class Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    static Result failure(QString message) { return Result(Error{std::move(message)}); }

    bool ok() const { return std::holds_alternative<T>(data_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<T>(data_);
    }
    T& value() & {
        assert(ok());
        return std::get<T>(data_);
    }
    T&& value() && {
        assert(ok());
        return std::get<T>(std::move(data_));
    }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<Error>(data_);
    }
    QString errorMessage() const { return ok() ? QString() : error().message; }

private:
    std::variant<T, Error> data_;
};

// Success or an error, for operations without a value.
class Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)), failed_(true) {}
    static Status success() { return {}; }
    static Status failure(QString message) { return Status(Error{std::move(message)}); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    QString errorMessage() const { return error_.message; }

private:
    Error error_;
    bool failed_ = false;
};
