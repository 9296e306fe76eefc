#pragma once

#include <QImage>
#include <QSize>

// Blurred copies of cover art for the immersive window's backdrop. Made once per artwork and
// window size; painting them is a plain copy.
namespace ArtworkBlur {

// Three box-blur passes of `radius` pixels over a premultiplied ARGB image (close to a Gaussian).
void boxBlur(QImage& image, int radius);

// `artwork` filling `size` (aspect kept, overflow cut), enlarged 1.3 about its centre, blurred by
// `radius` and laid at `opacity` on black: an opaque image of `size`.
QImage backdrop(const QImage& artwork, QSize size, int radius = 80, double scale = 1.3, double opacity = 0.4);

} // namespace ArtworkBlur
