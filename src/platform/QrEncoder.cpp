/*
 * Encodes bytes with libqrencode and paints the resulting module grid into a one-bit image with a
 * light margin on every side.
 */
#include "platform/QrEncoder.h"

#include <qrencode.h>

#include <memory>

namespace QrEncoder {
namespace {

constexpr int kQuietZone = 4;

// high is returned after the switch, so the function has a result on every path.
QRecLevel libraryLevel(ErrorCorrection level) {
    switch (level) {
    case ErrorCorrection::low:
        return QR_ECLEVEL_L;
    case ErrorCorrection::medium:
        return QR_ECLEVEL_M;
    case ErrorCorrection::quartile:
        return QR_ECLEVEL_Q;
    case ErrorCorrection::high:
        break;
    }
    return QR_ECLEVEL_H;
}

} // namespace

// Version 0 lets the library pick the smallest symbol that fits. The unique_ptr frees the
// library's result on every return.
std::optional<QImage> encode(const QByteArray& text, ErrorCorrection level) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // 8-bit mode keeps the bytes exactly as given.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.constData()),
                          0, libraryLevel(level)),
        &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    const int width = code->width;
    // A 21-module symbol gives 21 + 2 * 4 = 29 pixels a side, with module (0, 0) at pixel (4, 4).
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // The low bit of each module byte is "dark".
            if (code->data[y * width + x] & 1) {
                image.setPixel(x + kQuietZone, y + kQuietZone, 1);
            }
        }
    }
    return image;
}

} // namespace QrEncoder
