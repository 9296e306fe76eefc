/*
 * Lays out one folder entry and translates a folder's status into a symbol, a badge and a coloured
 * line of text. The widgets are created once in the constructor, and setStatus then only changes
 * their content and visibility, so it can be called any number of times. The query methods read
 * the widgets back and thus report what is displayed, not what was last passed in.
 */
#include "settings/views/LibraryFolderRow.h"

#include "ui/PaletteFollower.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The size is in pixels, so it does not follow the point size of the application font. Plain text
// matters because folder names may hold characters such as "<".
QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

LibraryFolderRow::LibraryFolderRow(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(12);
    symbol_ = new QLabel;
    layout->addWidget(symbol_);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    // The last path component serves as the name: "/srv/Music" is shown as "Music", with the full
    // path below it.
    nameLine->addWidget(plainLabel(QFileInfo(path).fileName(), 13, QFont::Medium));
    badge_ = plainLabel(QStringLiteral("Network"), 9, QFont::Bold);
    badge_->setContentsMargins(4, 1, 4, 1);
    badge_->setStyleSheet(
        QStringLiteral("color: rgb(0,122,255); background: rgba(0,122,255,38); border-radius: 3px;"));
    nameLine->addWidget(badge_);
    nameLine->addStretch(1);
    column->addLayout(nameLine);
    QLabel* fullPath = plainLabel(path, 11);
    Theme::useSecondaryText(fullPath);
    column->addWidget(fullPath);
    status_ = plainLabel(QString(), 10);
    column->addWidget(status_);
    layout->addLayout(column, 1);
    setAccessibleName(path);
    // Until a status is known the row shows a folder symbol, no badge and no status line.
    setStatus(std::nullopt);
}

// With 120 files processed, a total of 0 gives "Scanning: 120 files" and a total of 400 gives
// "Scanning: 120/400 files". An idle folder gives an empty string, which makes setStatus hide the
// line.
QString LibraryFolderRow::statusLine(const LibraryPathStatus::ScanState& state) {
    using Kind = LibraryPathStatus::ScanState::Kind;
    switch (state.kind) {
    case Kind::scanning:
        // The walk does not count ahead: without a total the count alone is shown.
        if (state.total <= 0) {
            return QStringLiteral("Scanning: %1 files").arg(state.processed);
        }
        return QStringLiteral("Scanning: %1/%2 files").arg(state.processed).arg(state.total);
    case Kind::complete:
        return QStringLiteral("%1 files found").arg(state.trackCount);
    case Kind::idle:
        return {};
    case Kind::unavailable:
        return LibraryPathStatus::unavailableText;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return {};
}

void LibraryFolderRow::setStatus(const std::optional<LibraryPathStatus>& status) {
    QString symbol = QStringLiteral("folder.fill");
    QColor color = Theme::accent(palette());
    // The network test comes first, so an unreachable network folder keeps its network symbol and
    // turns red; the warning triangle is left to missing local folders.
    if (status && status->isNetworkVolume) {
        symbol = QStringLiteral("network");
        color = Theme::system(status->isAvailable ? Theme::SystemColor::blue : Theme::SystemColor::red);
    } else if (status && !status->isAvailable) {
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        color = Theme::system(Theme::SystemColor::red);
    }
    Symbols::apply(symbol_, symbol, 16, color);
    badge_->setVisible(status && status->isNetworkVolume);

    const QString line = status ? statusLine(status->scanState) : QString();
    status_->setText(line);
    // Hiding the empty label also frees its height in the column.
    status_->setVisible(!line.isEmpty());
    // Idle falls into the red branch too, but its line is empty and hidden, so red is seen only
    // for an unavailable folder.
    if (status) {
        using Kind = LibraryPathStatus::ScanState::Kind;
        const Kind kind = status->scanState.kind;
        PaletteFollower::useTextColour(status_,
                                       Theme::system(kind == Kind::scanning   ? Theme::SystemColor::amber
                                                     : kind == Kind::complete ? Theme::SystemColor::green
                                                                              : Theme::SystemColor::red));
    }
}

// Visibility is tested relative to the row, so the text is reported even when the row itself is
// not on screen.
QString LibraryFolderRow::statusText() const {
    return status_->isVisibleTo(this) ? status_->text() : QString();
}

bool LibraryFolderRow::showsNetworkBadge() const {
    return badge_->isVisibleTo(this);
}

QString LibraryFolderRow::symbolName() const {
    return Symbols::symbolName(symbol_);
}
