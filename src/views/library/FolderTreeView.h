#pragma once

#include <QString>
#include <QTreeView>

#include <functional>

class FolderTreeModel;

// The folder browser's tree pane: a row per folder with its disclosure chevron, a blue folder and the
// name, each level 16 px further in. A click on a row selects it and expands it (never collapses it);
// only the chevron collapses. The highlighted row is the one whose path is the selected folder's.
class FolderTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int levelIndent = 16;
    static constexpr int chevronWidth = 12;
    static constexpr int rowPaddingH = 8;
    static constexpr int rowPaddingV = 4;
    static constexpr int spacing = 4;

    explicit FolderTreeView(QWidget* parent = nullptr);

    FolderTreeModel* folderModel() const { return model_; }
    void setSelectedPath(const std::optional<QString>& path);
    const std::optional<QString>& selectedPath() const { return selectedPath_; }
    // "Expand Name" or "Collapse Name": what the row's chevron does; empty for a row without one.
    QString disclosureLabel(const QModelIndex& index) const;
    // Where the row's chevron is, in viewport coordinates.
    QRect chevronRect(const QModelIndex& index) const;
    // A click on the row outside the chevron.
    void clickRow(const QModelIndex& index);
    // A click on the chevron.
    void toggle(const QModelIndex& index);

signals:
    void folderClicked(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The rows draw their own chevrons; the indentation stays empty.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    FolderTreeModel* model_;
    std::optional<QString> selectedPath_;
};
