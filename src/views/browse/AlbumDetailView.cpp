#include "views/browse/AlbumDetailView.h"

AlbumDetailView::AlbumDetailView(const Album& album, QWidget* parent)
    : PlaceholderPage(QStringLiteral("AlbumDetailView"), album.title, parent), album_(album) {}
