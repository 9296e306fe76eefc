#pragma once

#include "models/Artist.h"

#include "app/PlaceholderPage.h"

// The page of one artist, pushed over the routed page. Shows its title until the browsing pages land.
class ArtistDetailView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ArtistDetailView(const Artist& artist, QWidget* parent = nullptr);

    const Artist& artist() const { return artist_; }

private:
    Artist artist_;
};
