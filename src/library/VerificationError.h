#pragma once

#include <QString>

#include <optional>

// What is wrong with a library track's file; the raw value is the reason shown to the user.
enum class VerificationError { fileNotFound, cannotOpen, zeroDuration, tooSmall };

QString verificationErrorRawValue(VerificationError error);
// Only an exact raw value converts back.
std::optional<VerificationError> verificationErrorFromRawValue(const QString& raw);
