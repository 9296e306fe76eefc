/*
 * Turns a verification error into its reason text and back, where the way back compares against
 * the forward texts, so each wording is written down once.
 */
#include "library/VerificationError.h"

#include <array>

namespace {

// The reverse lookup walks this list, so an enumerator left out here would still have a text, but
// that text would convert back to nullopt.
constexpr std::array kAll = {VerificationError::fileNotFound, VerificationError::cannotOpen,
                             VerificationError::zeroDuration, VerificationError::tooSmall};

} // namespace

QString verificationErrorRawValue(VerificationError error) {
    switch (error) {
    case VerificationError::fileNotFound:
        return QStringLiteral("File not found");
    case VerificationError::cannotOpen:
        return QStringLiteral("Cannot open file");
    case VerificationError::zeroDuration:
        return QStringLiteral("Invalid duration (0)");
    case VerificationError::tooSmall:
        break;
    }
    return QStringLiteral("File too small");
}

std::optional<VerificationError> verificationErrorFromRawValue(const QString& raw) {
    for (VerificationError error : kAll) {
        if (verificationErrorRawValue(error) == raw) {
            return error;
        }
    }
    return std::nullopt;
}
