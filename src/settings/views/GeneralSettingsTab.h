#pragma once

#include "settings/views/SettingsServices.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;
class Spinner;

// The General tab: appearance, the audio output device with its sample rate, sample-rate switching
// and exclusive mode, and the size of the artwork and lyrics caches with their clearing.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString calculating = QStringLiteral("Calculating...");

    explicit GeneralSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // Measures both caches on a worker; the text follows when it is done.
    void calculateCacheSize();
    QString cacheSizeText() const;
    bool isClearingCache() const { return clearing_; }
    // The "Clear Cache" question; its "Clear" starts the clearing.
    QMessageBox* makeClearCacheAlert();
    void clearCache();

    QButtonGroup* appearancePicker() const { return appearance_; }
    QComboBox* devicePicker() const { return devices_; }
    QLabel* sampleRateLabel() const { return sampleRate_; }
    QWidget* sampleRateRow() const { return sampleRateRow_; }
    QCheckBox* rateSwitchingToggle() const { return rateSwitching_; }
    QCheckBox* exclusiveModeToggle() const { return exclusive_; }
    QPushButton* clearCacheButton() const { return clearButton_; }

private:
    QWidget* appearanceSection();
    QWidget* audioOutputSection();
    QWidget* storageSection();
    void showDevices();
    void showSampleRate();
    void showOutputSwitches();
    void chooseDevice(int index);
    void showClearing();

    SettingsServices services_;
    QButtonGroup* appearance_ = nullptr;
    QComboBox* devices_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* sampleRateRow_ = nullptr;
    QLabel* sampleRate_ = nullptr;
    QCheckBox* rateSwitching_ = nullptr;
    QCheckBox* exclusive_ = nullptr;
    QLabel* cacheSize_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    Spinner* clearSpinner_ = nullptr;
    bool clearing_ = false;
};
