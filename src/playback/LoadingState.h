#pragma once

#include <QMetaType>
#include <QString>

// Where the load of one now-playing resource (the current track's artwork or its lyrics) stands.
// A failure carries the text the views show in place of the resource.
struct LoadingState {
    enum class Kind { idle, loading, loaded, failed };

    Kind kind = Kind::idle;
    QString message; // failed only

    static LoadingState idle() { return {}; }
    static LoadingState loading() { return {Kind::loading, {}}; }
    static LoadingState loaded() { return {Kind::loaded, {}}; }
    static LoadingState failed(const QString& message) { return {Kind::failed, message}; }

    bool isFailed() const { return kind == Kind::failed; }

    friend bool operator==(const LoadingState& a, const LoadingState& b) {
        return a.kind == b.kind && (a.kind != Kind::failed || a.message == b.message);
    }
    friend bool operator!=(const LoadingState& a, const LoadingState& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(LoadingState)
