#pragma once

#include "models/Album.h"

#include "app/PlaceholderPage.h"

// The page of one album, pushed over the routed page. Shows its title until the browsing pages land.
class AlbumDetailView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AlbumDetailView(const Album& album, QWidget* parent = nullptr);

    const Album& album() const { return album_; }

private:
    Album album_;
};
