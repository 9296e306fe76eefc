#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;

// The user preferences: one JSON object whose members are the keys with plain JSON values
// (bytes as {"data": "<base64>"}), written atomically a moment after the last change and at exit.
// Typed reads return nothing when the key is absent or holds another type.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The program's store, $XDG_CONFIG_HOME/Velmora/preferences.json.
    static Preferences& standard();

    explicit Preferences(const QString& filePath, double writeDelaySeconds = 0.5);
    ~Preferences() override;

    bool contains(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    // Whole numbers only: 2.5 is not an integer preference.
    std::optional<std::int64_t> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QList<double>> numberListValue(const QString& key) const;
    std::optional<QByteArray> bytesValue(const QString& key) const;
    QJsonValue jsonValue(const QString& key) const; // Undefined when absent

    // The user-defaults conveniences: a key that holds no Boolean reads as false, and so on.
    bool boolForKey(const QString& key) const { return boolValue(key).value_or(false); }
    std::int64_t integerForKey(const QString& key) const { return integerValue(key).value_or(0); }
    double doubleForKey(const QString& key) const { return doubleValue(key).value_or(0.0); }

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, std::int64_t value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setNumberList(const QString& key, const QList<double>& value);
    void setBytes(const QString& key, const QByteArray& value);
    void setJson(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    // Writes pending changes now. Returns false when the file could not be written, or when a
    // damaged file could not be set aside and so is not written over.
    bool flush();
    QString filePath() const { return filePath_; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    void load();
    // For a file that can be neither read nor set aside: writing would replace the user's file.
    void holdWrites();
    void store(const QString& key, const QJsonValue& value);
    void scheduleWrite();

    QString filePath_;
    double writeDelay_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    QJsonObject values_;
    bool dirty_ = false;
    bool writeScheduled_ = false;
    bool writesHeld_ = false;
    // Last member: destroyed first, so no delayed write outlives the rest.
    std::unique_ptr<DispatchQueue> writer_;
};
