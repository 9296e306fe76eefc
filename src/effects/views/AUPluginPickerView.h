#pragma once

#include "effects/AUPluginInfo.h"
#include "effects/AUPluginManager.h"
#include "effects/EffectSlotType.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SegmentedControl;

// What an empty chain position can take: the four built-in effects, or an installed LV2 effect
// from the catalogue, grouped by maker and searchable. A choice goes to the host through one of
// the callbacks; the picker itself changes nothing and never closes itself. Made anew each time
// it is shown, so it starts on "Built-in" with an empty search.
class AUPluginPickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 300;

    struct BuiltIn {
        QString name;
        QString icon;
        EffectSlotType type;
    };
    static const QList<BuiltIn>& builtIns();

    AUPluginPickerView(int slotIndex, std::function<void(EffectSlotType)> onSelectBuiltIn,
                       std::function<void(const AUPluginInfo&)> onSelectAU, AUPluginManager& pluginManager,
                       QWidget* parent = nullptr);

    int slotIndex() const { return slotIndex_; }
    int selectedTab() const;
    void setSelectedTab(int tab);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // Search is a case-insensitive containment in the name or the maker, exactly as typed.
    static QList<AUPluginInfo> filteredPlugins(const AUPluginManager::ByManufacturer& groups,
                                               const QString& manufacturer, const QString& search);
    // Makers in code-point order of their NFC form (so "Zeta" comes before "beta").
    static QStringList filteredManufacturers(const AUPluginManager::ByManufacturer& groups,
                                             const QString& search);
    // The empty-state text of the plug-in tab, or empty when it lists plug-ins.
    static QString emptyStateText(bool catalogueEmpty, const QStringList& manufacturers);

    // What the plug-in tab shows now: the empty-state text, or "maker: name" lines in order.
    QStringList shownPluginRows() const;
    QString shownEmptyState() const;
    QList<QAbstractButton*> builtInRows() const { return builtInRows_; }
    QList<QAbstractButton*> pluginRows() const { return pluginRows_; }
    QToolButton* clearButton() const { return clear_; }
    QLineEdit* searchField() const { return search_; }
    SegmentedControl* tabs() const { return tabs_; }

private:
    QWidget* makeBuiltInList();
    QWidget* makePluginTab();
    void rebuildPluginList();

    const int slotIndex_;
    std::function<void(EffectSlotType)> onSelectBuiltIn_;
    std::function<void(const AUPluginInfo&)> onSelectAU_;
    AUPluginManager& pluginManager_;
    QString searchText_;

    SegmentedControl* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QLabel* emptyState_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* listContent_ = nullptr;
    QList<QAbstractButton*> builtInRows_;
    QList<QAbstractButton*> pluginRows_;
    QStringList shownRows_;
};
