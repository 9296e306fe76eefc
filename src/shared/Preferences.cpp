/*
 * Holds settings as one JSON object in memory and writes it to a file after a short delay. Getters
 * copy a value under mutex_ and convert it afterwards; setters go through store(), which marks the
 * data dirty, schedules a write and emits changed. The writer queue calls flush() later, and the
 * destructor calls it directly. When load() can neither read the file nor move it aside, changes
 * stay in memory and the file is not touched.
 */
#include "shared/Preferences.h"

#include "shared/DamagedFileKeeper.h"
#include "shared/DispatchQueue.h"
#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace {

const QString kBytesMember = QStringLiteral("data");

// Accepts only the shape setBytes() writes, an object with this single string member: {"data":
// "AQI="} gives the bytes 01 02. Any other value counts as no bytes.
std::optional<QByteArray> decodeBytes(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject obj = value.toObject();
    if (obj.size() != 1 || !obj.value(kBytesMember).isString()) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(obj.value(kBytesMember).toString().toLatin1());
}

} // namespace

Preferences& Preferences::standard() {
    // Never deleted, so its destructor does not run at exit; with an application present,
    // aboutToQuit makes the last write instead.
    static Preferences* prefs = [] {
        auto* p = new Preferences(Paths::configDirectory() + QStringLiteral("/preferences.json"));
        if (QCoreApplication::instance()) {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, p,
                             [p] { p->flush(); });
        }
        return p;
    }();
    return *prefs;
}

Preferences::Preferences(const QString& filePath, double writeDelaySeconds)
    : filePath_(filePath), writeDelay_(writeDelaySeconds),
      writer_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.preferences"))) {
    load();
}

Preferences::~Preferences() {
    flush();
    // Ends the queue while the object is still whole: a flush already running finishes and pending
    // delayed ones are cancelled, so none can touch destroyed members.
    writer_.reset();
}

void Preferences::load() {
    QFile file(filePath_);
    // A missing file is the normal first start, so there is no warning and writing stays allowed.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // The content may be good though unreadable now, so it must not be replaced by defaults.
        holdWrites();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        values_ = doc.object();
        return;
    }
    // Keep the damaged file for the user and start from defaults; never write over it.
    if (const std::optional<QString> aside = DamagedFileKeeper::setAside(filePath_)) {
        qWarning("Preferences: damaged file kept as %s; starting with defaults", qPrintable(*aside));
        return;
    }
    holdWrites();
}

void Preferences::holdWrites() {
    qWarning("Preferences: %s cannot be read or set aside; changes are kept for this session only, so "
             "the file stays as it is",
             qPrintable(filePath_));
    std::lock_guard lock(mutex_);
    writesHeld_ = true;
}

bool Preferences::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

// A missing key gives Undefined, which fails every type test in the typed getters; to them a
// missing key and a value of the wrong type look the same.
QJsonValue Preferences::jsonValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key) ? values_.value(key) : QJsonValue(QJsonValue::Undefined);
}

std::optional<bool> Preferences::boolValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<std::int64_t> Preferences::integerValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    if (!v.isDouble()) {
        return std::nullopt;
    }
    // Asked first because a 64-bit integer kept as such would lose digits above 2^53 on its way
    // through a double.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int) {
        return var.toLongLong();
    }
    const double d = v.toDouble();
    // Takes whole numbers stored as doubles: 3.0 gives 3, while 2.5 gives nothing. The limit lies
    // just below 2^53 (about 9.007e15), up to which a double holds every integer exactly.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QStringList> Preferences::stringListValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    if (!v.isArray()) {
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString()) {
            // One item of another type rejects the whole list rather than shortening it; an empty
            // array is still a valid, empty list.
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

std::optional<QList<double>> Preferences::numberListValue(const QString& key) const {
    const QJsonValue v = jsonValue(key);
    if (!v.isArray()) {
        return std::nullopt;
    }
    QList<double> out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isDouble()) {
            return std::nullopt;
        }
        out.append(item.toDouble());
    }
    return out;
}

std::optional<QByteArray> Preferences::bytesValue(const QString& key) const {
    return decodeBytes(jsonValue(key));
}

void Preferences::setBool(const QString& key, bool value) {
    store(key, QJsonValue(value));
}
void Preferences::setInteger(const QString& key, std::int64_t value) {
    store(key, QJsonValue(qint64(value)));
}
void Preferences::setDouble(const QString& key, double value) {
    store(key, QJsonValue(value));
}
void Preferences::setString(const QString& key, const QString& value) {
    store(key, QJsonValue(value));
}
void Preferences::setStringList(const QString& key, const QStringList& value) {
    store(key, QJsonArray::fromStringList(value));
}
void Preferences::setNumberList(const QString& key, const QList<double>& value) {
    QJsonArray array;
    for (double d : value) {
        array.append(d);
    }
    store(key, array);
}
void Preferences::setBytes(const QString& key, const QByteArray& value) {
    // The wrapping object sets bytes apart from an ordinary string, so stringValue() finds nothing
    // under such a key.
    store(key, QJsonObject{{kBytesMember, QString::fromLatin1(value.toBase64())}});
}
void Preferences::setJson(const QString& key, const QJsonValue& value) {
    store(key, value);
}

void Preferences::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        // Removing an absent key neither writes nor notifies.
        if (!values_.contains(key)) {
            return;
        }
        values_.remove(key);
        dirty_ = true;
    }
    scheduleWrite();
    Q_EMIT changed(key);
}

void Preferences::store(const QString& key, const QJsonValue& value) {
    {
        std::lock_guard lock(mutex_);
        values_.insert(key, value);
        dirty_ = true;
    }
    // Called after the block has released mutex_, which scheduleWrite() takes itself; changed is
    // emitted unlocked as well, so its receivers can read or store settings.
    scheduleWrite();
    // Every assignment notifies, equal values included, as the user defaults do.
    Q_EMIT changed(key);
}

void Preferences::scheduleWrite() {
    {
        std::lock_guard lock(mutex_);
        // Changes share one pending write, and later ones do not push it back: with a delay of 1
        // second, changes at 0, 0.3 and 0.9 seconds are written together at about 1 second.
        if (writeScheduled_ || !writer_) {
            return;
        }
        writeScheduled_ = true;
    }
    writer_->asyncAfter(writeDelay_, [this] { flush(); });
}

bool Preferences::flush() {
    // One writer at a time, so an older snapshot can never land after a newer one.
    std::lock_guard writeLock(writeMutex_);
    QByteArray bytes;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the same lock as the snapshot, so a change made after it schedules a write
        // of its own.
        writeScheduled_ = false;
        if (!dirty_) {
            return true;
        }
        if (writesHeld_) {
            // dirty_ stays set, so each further flush reports again that the changes are not on
            // disk.
            return false;
        }
        bytes = QJsonDocument(values_).toJson(QJsonDocument::Indented);
        // Cleared before the disk work, which runs without mutex_: a store() during the write sets
        // it again and is not lost, and readers need not wait for the disk.
        dirty_ = false;
    }
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // write leaves the previous settings intact.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning("Preferences: cannot write %s: %s", qPrintable(filePath_), qPrintable(file.errorString()));
        std::lock_guard lock(mutex_);
        // The snapshot did not reach the disk, so the next flush has to try again.
        dirty_ = true;
        return false;
    }
    return true;
}
