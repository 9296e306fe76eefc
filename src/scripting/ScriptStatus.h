#pragma once

#include <QString>

// Where a script stands: idle, running, or stopped by an error with its message. Two errors are the
// same status only when their messages are the same text.
class ScriptStatus {
public:
    enum class Kind { idle, running, error };

    static ScriptStatus idle() { return ScriptStatus(Kind::idle, {}); }
    static ScriptStatus running() { return ScriptStatus(Kind::running, {}); }
    static ScriptStatus error(const QString& message) { return ScriptStatus(Kind::error, message); }

    Kind kind() const { return kind_; }
    bool isError() const { return kind_ == Kind::error; }
    // Empty unless the status is an error.
    const QString& message() const { return message_; }

    friend bool operator==(const ScriptStatus& a, const ScriptStatus& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    ScriptStatus(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};
