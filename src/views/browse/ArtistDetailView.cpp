#include "views/browse/ArtistDetailView.h"

ArtistDetailView::ArtistDetailView(const Artist& artist, QWidget* parent)
    : PlaceholderPage(QStringLiteral("ArtistDetailView"), artist.name, parent), artist_(artist) {}
