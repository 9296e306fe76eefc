#pragma once

#include "database/DatabaseManager.h"
#include "models/Playlist.h"
#include "models/SmartPlaylistCriteria.h"
#include "ui/AsyncDelivery.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SmartPlaylistRuleRow;

// The window-modal sheet that creates or edits a smart playlist's rules. It never writes the
// database: Save hands the trimmed name and the criteria to the caller's callback. The live match
// count runs off the main thread, one query at a time, and shows only the count of the newest criteria.
class SmartPlaylistEditorView : public QDialog {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const QString& name, const SmartPlaylistCriteria& criteria)>;

    // Without an existing playlist the sheet makes a new one; with one it edits its name and rules.
    SmartPlaylistEditorView(DatabaseManager& db, std::optional<Playlist> existingPlaylist,
                            SaveCallback onSave, QWidget* parent = nullptr);

    // Opens a new sheet over `parent`, window-modal, deleted when it closes.
    static SmartPlaylistEditorView* present(QWidget* parent, DatabaseManager& db,
                                            std::optional<Playlist> existingPlaylist, SaveCallback onSave);

    // A decimal integer: an optional sign and ASCII digits only, within 64 bits; anything else is none.
    static std::optional<std::int64_t> readLimit(const QString& text);

    const SmartPlaylistCriteria& criteria() const { return criteria_; }
    std::int64_t previewCount() const { return previewCount_; }
    // True while a count query is on its way.
    bool isCounting() const { return counting_; }

signals:
    void previewCountChanged(std::int64_t count);

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildFooter();
    QWidget* buildMatchRow();
    QWidget* buildLimitRow();
    void loadExistingPlaylist(const std::optional<Playlist>& existing);
    void addRule();
    void addRow(const SmartPlaylistRule& rule);
    void deleteRule(const QUuid& id);
    void updateRule(const SmartPlaylistRule& rule);
    void setHasLimit(bool hasLimit);
    void setLimitText(const QString& text);
    void setMatchAll(bool matchAll);
    void criteriaChanged();
    void updateSaveEnabled();
    void updatePreviewCount();
    void countDelivered(std::int64_t count);
    void save();
    QString trimmedName() const;

    DatabaseManager& db_;
    SaveCallback onSave_;
    SmartPlaylistCriteria criteria_;
    bool hasLimit_ = false;
    QString limitCount_ = QStringLiteral("25");
    std::int64_t previewCount_ = 0;
    bool counting_ = false;
    // The criteria changed while a count was running: its answer is stale and one more count follows.
    bool countIsStale_ = false;
    AsyncDelivery countDelivery_{this};

    QLineEdit* nameField_ = nullptr;
    QToolButton* allButton_ = nullptr;
    QToolButton* anyButton_ = nullptr;
    QVBoxLayout* rulesLayout_ = nullptr;
    QCheckBox* limitCheck_ = nullptr;
    QWidget* limitDetails_ = nullptr;
    QLineEdit* limitField_ = nullptr;
    QComboBox* orderPicker_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};
