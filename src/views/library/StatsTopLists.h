#pragma once

#include "models/AlbumStats.h"
#include "models/ArtistStats.h"
#include "models/GenreStats.h"

#include <QList>

#include <cstdint>
#include <functional>

class QPushButton;
class QWidget;

// The rows and tiles of the statistics page's top lists. Rows and tiles that open a page are flat
// buttons (reachable by keyboard, named for assistive tools) with the pointing hand over them.
namespace StatsTopLists {
// The symbol at 28 points and the message, centred.
QWidget* emptyState(const QString& symbol, const QString& message, QWidget* parent);
QPushButton* artistRow(int rank, const ArtistStats& artist, std::function<void()> open, QWidget* parent);
QWidget* genreRow(const GenreStats& genre, QWidget* parent);
QPushButton* albumTile(const AlbumStats& album, std::function<void()> open, QWidget* parent);
} // namespace StatsTopLists
