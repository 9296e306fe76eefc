#pragma once

#include <QJSValue>
#include <QString>

#include <optional>

// What a piece of JavaScript gave back: its value, or the text of the exception that escaped it
// (whatever was thrown: an Error, a string, a number).
struct JsOutcome {
    QJSValue value;
    std::optional<QString> error;

    bool failed() const { return error.has_value(); }
};
