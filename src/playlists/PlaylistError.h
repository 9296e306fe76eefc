#pragma once

#include <QString>

#include <cassert>
#include <utility>
#include <variant>

// The failures of the playlist service, each with the text a user may be shown.
enum class PlaylistError { notFound, invalidName, duplicateName, creationFailed, trackNotFound, unknown };

QString playlistErrorDescription(PlaylistError error);

// What a queued playlist operation hands its callback: a value, or the error.
template <class T = std::monostate> class PlaylistResult {
public:
    PlaylistResult(T value) : data_(std::move(value)) {}
    PlaylistResult(PlaylistError error) : data_(error) {}
    static PlaylistResult success() { return PlaylistResult(T{}); }

    bool ok() const { return std::holds_alternative<T>(data_); }
    const T& value() const {
        assert(ok());
        return std::get<T>(data_);
    }
    PlaylistError error() const {
        assert(!ok());
        return std::get<PlaylistError>(data_);
    }

private:
    std::variant<T, PlaylistError> data_;
};
