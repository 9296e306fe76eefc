/*
 * Shows the folder tree with hand-painted rows and its own mouse handling. A left press either
 * toggles the chevron or goes to clickRow, which expands the row and emits folderClicked; Return,
 * Enter and Space take the clickRow path too. The highlight does not follow the click by itself:
 * it is painted from the path last given to setSelectedPath. Expansion lives in the view and is
 * mirrored into the model through the expanded and collapsed signals. Painting and hit testing
 * share the same padding and chevron constants, which have to stay in step.
 */
#include "views/library/FolderTreeView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/library/FolderTreeModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

class FolderRowDelegate : public QStyledItemDelegate {
public:
    explicit FolderRowDelegate(FolderTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height ignores the index, which uniform row heights in the view depend on.
        const QFontMetrics metrics(Theme::font(Theme::TextStyle::subheadline));
        return {200, metrics.height() + 2 * FolderTreeView::rowPaddingV};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        const QString path = index.data(FolderTreeModel::PathRole).toString();
        // Qt's own selection is switched off, so the highlight is decided by comparing paths.
        if (view_->selectedPath() && *view_->selectedPath() == path) {
            QPainterPath background;
            background.addRoundedRect(QRectF(option.rect), 4, 4);
            painter->fillPath(background, Theme::withOpacity(Theme::accent(palette), 0.15));
        }
        QRect content = option.rect.adjusted(FolderTreeView::rowPaddingH, FolderTreeView::rowPaddingV,
                                             -FolderTreeView::rowPaddingH, -FolderTreeView::rowPaddingV);
        const qreal dpr = painter->device()->devicePixelRatioF();
        // The chevron's column is reserved even for a folder without children, so the icons of one
        // level line up.
        const QRect chevron(content.left(), content.top(), FolderTreeView::chevronWidth, content.height());
        if (index.data(FolderTreeModel::HasChildrenRole).toBool()) {
            const int size = Theme::pixelSize(Theme::TextStyle::caption2);
            const QString symbol =
                view_->isExpanded(index) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
            const QPixmap pixmap = Symbols::pixmap(symbol, size, Theme::secondary(palette), dpr);
            // Pixmap sizes are in device pixels: 20 pixels at a ratio of 2 are drawn 10 wide.
            const QSize drawn = pixmap.size() / pixmap.devicePixelRatio();
            painter->drawPixmap(QRect(QPoint(chevron.center().x() - drawn.width() / 2 + 1,
                                             chevron.center().y() - drawn.height() / 2 + 1),
                                      drawn),
                                pixmap);
        }
        // QRect::right() is the last pixel inside, hence the 1. For a row starting at 0 the
        // chevron covers 8 to 19 and the folder icon starts at 24.
        int x = chevron.right() + 1 + FolderTreeView::spacing;
        const int iconSize = Theme::pixelSize(Theme::TextStyle::caption);
        const QPixmap folder = Symbols::pixmap(QStringLiteral("folder.fill"), iconSize,
                                               Theme::system(Theme::SystemColor::blue), dpr);
        painter->drawPixmap(QRect(x, content.center().y() - iconSize / 2 + 1, iconSize, iconSize), folder);
        x += iconSize + FolderTreeView::spacing;
        const QFont font = Theme::font(Theme::TextStyle::subheadline);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::Text));
        const QRect text(x, content.top(), content.right() - x, content.height());
        // Drawn as plain text on one line: folder names are never markup.
        const QString name =
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        painter->restore();
    }

private:
    FolderTreeView* view_;
};

} // namespace

FolderTreeView::FolderTreeView(QWidget* parent) : QTreeView(parent), model_(new FolderTreeModel(this)) {
    setObjectName(QStringLiteral("folderTree"));
    setModel(model_);
    setHeaderHidden(true);
    // Roots start at the left edge without a branch column, since the delegate paints the chevrons
    // inside the row.
    setRootIsDecorated(false);
    setIndentation(levelIndent);
    setItemsExpandable(true);
    // Double clicks are handled as a second press, so the built-in expansion would act on top of
    // that.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // The view does not take ownership of a delegate; the parent passed in the delegate's
    // constructor frees it.
    setItemDelegate(new FolderRowDelegate(this));
    setViewportMargins(0, 4, 0, 4);
    // Listening to the signals catches every expansion, whether it comes from a click, the
    // keyboard or a call to expand(). A model reset needs no signal, because view and model both
    // start collapsed again.
    connect(this, &QTreeView::expanded, model_,
            [this](const QModelIndex& index) { model_->setExpanded(index, true); });
    connect(this, &QTreeView::collapsed, model_,
            [this](const QModelIndex& index) { model_->setExpanded(index, false); });
}

void FolderTreeView::setSelectedPath(const std::optional<QString>& path) {
    selectedPath_ = path;
    // The model does not know about the highlight, so the view has to ask for the repaint that
    // clears the old row and marks the new one.
    viewport()->update();
}

QString FolderTreeView::disclosureLabel(const QModelIndex& index) const {
    return index.data(Qt::AccessibleDescriptionRole).toString();
}

QRect FolderTreeView::chevronRect(const QModelIndex& index) const {
    const QRect row = visualRect(index);
    // visualRect already leaves out the indentation, so the left edge matches the painted chevron:
    // a row starting at 16 has it from 24 to 35. The full row height makes the target larger than
    // the symbol.
    return QRect(row.left() + rowPaddingH, row.top(), chevronWidth, row.height());
}

void FolderTreeView::clickRow(const QModelIndex& index) {
    const FolderNode* node = model_->nodeAt(index);
    if (!node) {
        return;
    }
    // Makes the clicked row the starting point for the keyboard.
    setCurrentIndex(index);
    if (node->children) {
        // Expanding an open row does nothing, so a repeated click never closes it.
        expand(index);
    }
    emit folderClicked(node->path);
}

void FolderTreeView::toggle(const QModelIndex& index) {
    if (model_->hasChildren(index)) {
        setExpanded(index, !isExpanded(index));
    }
}

void FolderTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) {
        return;
    }
    // On a row without children the chevron's space counts as part of the row and selects the
    // folder.
    if (chevronRect(index).contains(at) && model_->hasChildren(index)) {
        toggle(index);
    } else {
        clickRow(index);
    }
    event->accept();
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // A left click is finished on the press and never reaches the base class, so its release has
    // nothing left to do.
    event->accept();
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is a click like the first.
    mousePressEvent(event);
}

void FolderTreeView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        clickRow(index);
        return;
    }
    // Other keys keep Qt's behaviour: the arrows move the current row without emitting
    // folderClicked.
    QTreeView::keyPressEvent(event);
}
