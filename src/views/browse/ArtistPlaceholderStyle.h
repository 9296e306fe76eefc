#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

// What an artist without a picture looks like: a two-colour gradient whose hue comes from a hash of
// the lower-cased name (so an artist keeps its colour across runs and case), and the name's initial.
namespace ArtistPlaceholderStyle {

// FNV-1a 64 over the UTF-8 of the fully lower-cased name, reduced modulo 2^63 − 1.
std::int64_t nameHash(const QString& name);
// (hash mod 360) / 360, in [0, 1).
double hue(const QString& name);
QColor firstColor(const QString& name);
QColor secondColor(const QString& name);
// The first grapheme of the trimmed name, upper-cased ("ß…" gives "SS"); "?" for a blank name.
QString initial(const QString& name);

} // namespace ArtistPlaceholderStyle
