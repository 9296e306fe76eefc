#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// QR codes through libqrencode: one pixel per module, black on white, with the standard quiet zone
// of four modules around it.
namespace QrEncoder {

enum class ErrorCorrection { low, medium, quartile, high };

// Nothing when the text does not fit a QR code or the library fails.
std::optional<QImage> encode(const QByteArray& text, ErrorCorrection level = ErrorCorrection::medium);

} // namespace QrEncoder
