#pragma once

#include "app/SidebarItem.h"

#include <QListWidget>

#include <optional>

// The fixed library pages in their sections, until the full sidebar with playlists and stations
// takes its place. Choosing a row reports its item; the window's selection is shown back on it.
class InterimSidebar : public QListWidget {
    Q_OBJECT
public:
    explicit InterimSidebar(QWidget* parent = nullptr);

    // Shows the window's selection without reporting it back.
    void showSelection(const std::optional<SidebarItem>& selection);
    // The row showing an item; null when there is none.
    QListWidgetItem* rowFor(SidebarItem::Kind kind) const;

Q_SIGNALS:
    void itemChosen(const SidebarItem& item);
};
