/*
 * Builds the small widgets of the statistics lists: a placeholder, artist rows, genre rows and
 * album tiles. Each call creates a new widget under the given parent and fills it once from the
 * passed values, so changed statistics need new widgets. Artist rows and album tiles are flat
 * buttons with labels laid out inside them, and a click runs the caller's function; genre rows are
 * plain widgets without an action.
 */
#include "views/library/StatsTopLists.h"

#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* textLabel(const QString& text, Theme::TextStyle style, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style, weight));
    // Lets clicks fall through to the widget beneath, so pressing on the text of a row or tile
    // still presses the button around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    QLabel* label = textLabel(text, style, parent);
    Theme::useSecondaryText(label);
    return label;
}

QPushButton* clickable(const QString& accessibleName, std::function<void()> open, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // The function is stored in the connection and lives as long as the button, so whatever it
    // captures must last that long too. It must not be empty, since a click calls it unchecked.
    QObject::connect(button, &QPushButton::clicked, button, std::move(open));
    return button;
}

QString plays(std::int64_t count) {
    return QString::number(count) + QStringLiteral(" plays");
}

} // namespace

QWidget* StatsTopLists::emptyState(const QString& symbol, const QString& message, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("statsEmptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(8);
    auto* icon = new QLabel(box);
    // The colour is taken from the palette once, when the icon is made.
    Symbols::apply(icon, symbol, 28, Theme::tertiary(box->palette()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(secondaryLabel(message, Theme::TextStyle::caption, box), 0, Qt::AlignHCenter);
    return box;
}

QPushButton* StatsTopLists::artistRow(int rank, const ArtistStats& artist, std::function<void()> open,
                                      QWidget* parent) {
    QPushButton* row = clickable(artist.name, std::move(open), parent);
    row->setObjectName(QStringLiteral("artistRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    QLabel* number = secondaryLabel(QString::number(rank), Theme::TextStyle::caption, row);
    // A fixed width makes the names start at the same place for rank 1 and rank 10.
    number->setFixedWidth(20);
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    layout->addWidget(textLabel(artist.name, Theme::TextStyle::subheadline, row), 1);
    layout->addWidget(secondaryLabel(plays(artist.playCount), Theme::TextStyle::caption, row));
    // A push button works out its size from its own text and icon, both absent here, and not from
    // a layout inside it. Without this minimum the row could be squeezed below its labels; it is
    // measured after they are all added.
    row->setMinimumHeight(layout->sizeHint().height());
    return row;
}

QWidget* StatsTopLists::genreRow(const GenreStats& genre, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("genreRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textLabel(genre.name, Theme::TextStyle::caption, row), 1);
    layout->addWidget(secondaryLabel(QString::number(genre.playCount), Theme::TextStyle::caption, row));
    return row;
}

QPushButton* StatsTopLists::albumTile(const AlbumStats& album, std::function<void()> open, QWidget* parent) {
    QPushButton* tile = clickable(album.title, std::move(open), parent);
    tile->setObjectName(QStringLiteral("albumTile"));
    tile->setMinimumWidth(150);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    column->addWidget(textLabel(album.title, Theme::TextStyle::subheadline, tile, QFont::Medium));
    // Only a missing artist name becomes "Unknown"; a name that is present but empty is shown as
    // it is.
    column->addWidget(secondaryLabel(album.artistName.value_or(QStringLiteral("Unknown")),
                                     Theme::TextStyle::caption, tile));
    QLabel* count = textLabel(plays(album.playCount), Theme::TextStyle::caption2, tile);
    Theme::useTertiaryText(count);
    column->addWidget(count);
    // Needed for the same reason as in artistRow, and likewise only right once the last label is
    // in the column.
    tile->setMinimumHeight(column->sizeHint().height());
    tile->setAutoFillBackground(false);
    PaletteFollower::useStyleSheet(tile, [](const QPalette& p) {
        // The selector must match the object name set above, and it keeps the background off the
        // labels inside. The colour is written with its alpha, because a plain RGB name would lose
        // the opacity and paint a solid tile.
        return QStringLiteral("QPushButton#albumTile { background: %1; border-radius: 6px; }")
            .arg(Theme::withOpacity(Theme::secondary(p), 0.08).name(QColor::HexArgb));
    });
    return tile;
}
