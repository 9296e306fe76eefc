/*
 * Fills a list with headings and page rows from one table, and translates between rows and kinds
 * both ways. A row becoming current goes out as itemChosen; a selection from outside comes in
 * through showSelection(), which finds its row with rowFor() and blocks signals so that it is not
 * reported back.
 */
#include "app/sidebar/InterimSidebar.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

namespace {

using Kind = SidebarItem::Kind;

struct Row {
    const char* section;
    const char* title;
    const char* symbol;
    Kind kind;
};

// Rows of one section must stand together: the constructor adds a heading whenever the section
// differs from the row before, so a "Library" row after "Tools" would bring a second "Library"
// heading.
const Row rows[] = {
    {"Library", "Home", "house.fill", Kind::home},
    {"Library", "Artists", "person.2.fill", Kind::artists},
    {"Library", "Albums", "opticaldisc.fill", Kind::albums},
    {"Library", "Songs", "music.note", Kind::songs},
    {"Library", "Browser", "rectangle.split.3x1", Kind::columnBrowser},
    {"Library", "Folders", "folder.fill", Kind::folders},
    {"Discover", "Recently Added", "clock.fill", Kind::recentlyAdded},
    {"Discover", "Liked Songs", "heart.fill", Kind::favorites},
    {"Discover", "Statistics", "chart.bar.fill", Kind::stats},
    {"Discover", "Recently Opened", "arrow.down.doc", Kind::recentlyOpened},
    {"Tools", "Scripts", "applescript", Kind::scripts},
};

constexpr int kindRole = Qt::UserRole;

} // namespace

InterimSidebar::InterimSidebar(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    QString section;
    for (const Row& row : rows) {
        if (section != QLatin1String(row.section)) {
            section = QString::fromLatin1(row.section);
            auto* header = new QListWidgetItem(section, this);
            // Without flags a heading cannot be selected. It also gets no kindRole data, which is
            // how the code below tells it from a page.
            header->setFlags(Qt::NoItemFlags);
            header->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::DemiBold));
        }
        auto* item = new QListWidgetItem(QString::fromLatin1(row.title), this);
        item->setIcon(Symbols::icon(QString::fromLatin1(row.symbol), Theme::accent(palette())));
        item->setData(kindRole, int(row.kind));
        item->setData(Qt::UserRole + 1, QString::fromLatin1(row.symbol));
    }
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        // The current item is null when nothing is current.
        if (current && current->data(kindRole).isValid()) {
            emit itemChosen(SidebarItem(static_cast<Kind>(current->data(kindRole).toInt())));
        }
    });
}

QListWidgetItem* InterimSidebar::rowFor(Kind kind) const {
    for (int i = 0; i < count(); ++i) {
        // The validity check matters because toInt() on missing data gives 0, the value of
        // Kind::playlist: asking for a playlist would otherwise return the first heading.
        if (item(i)->data(kindRole).isValid() && item(i)->data(kindRole).toInt() == int(kind)) {
            return item(i);
        }
    }
    return nullptr;
}

void InterimSidebar::showSelection(const std::optional<SidebarItem>& selection) {
    const QSignalBlocker blocker(this);
    // Playlists, stations and the search page have no row in the table, so they clear the
    // highlight just as an empty selection does.
    QListWidgetItem* row = selection ? rowFor(selection->kind()) : nullptr;
    setCurrentItem(row);
    if (!row) {
        clearSelection();
    }
}
