/*
 * Stores the effect chain as a JSON file under a base folder and reads it back. load() passes the
 * file through decode() and falls back to defaultChain() with a flag, so its caller gets a usable
 * chain in any case. save() passes the chain through encode() and replaces the file in one step.
 * decode() accepts the file as a whole or not at all: one bad entry fails the entire chain. The
 * object holds only the base folder; the slots come from the caller and go back to it.
 */
#include "effects/EffectChainConfig.h"

#include "shared/DamagedFileKeeper.h"
#include "shared/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {
// One JSON string, escaped as Qt's writer escapes it.
QByteArray jsonString(const QString& text) {
    // A JSON document holds only an array or an object at its top, so the string is wrapped in an
    // array and the two brackets are cut off. The text a"b becomes ["a\"b"], eight characters, and
    // the middle six are the escaped string with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

void printLine(const QString& line) {
    // The newline is part of the same write, and the flush makes the line appear at once even when
    // stdout is a pipe.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// An optional text field: absent and null mean none; anything but a string is an error.
bool readOptionalString(const QJsonObject& o, const char* key, std::optional<QString>& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isString()) {
        // The output keeps its old value here; the caller has to turn the false into an error.
        return false;
    }
    out = v.toString();
    return true;
}

Result<EffectChainConfig::SlotConfig> decodeEntry(const QJsonObject& o, int index) {
    const auto fail = [&](const char* what) {
        // The index counts from zero, so a fault in the third element of the array reads "entry 2:
        // ...".
        return Result<EffectChainConfig::SlotConfig>::failure(
            QStringLiteral("entry %1: %2").arg(index).arg(QLatin1String(what)));
    };
    const QJsonValue type = o.value(QStringLiteral("type"));
    const QJsonValue bypassed = o.value(QStringLiteral("isBypassed"));
    if (!type.isString()) {
        return fail("\"type\" is missing or not a string");
    }
    // A type name this program does not know fails the entry, and with it the whole chain, instead
    // of leaving a gap.
    const std::optional<EffectSlotType> slotType = EffectSlotTypes::fromRawValue(type.toString());
    if (!slotType) {
        return fail("\"type\" is no effect type");
    }
    if (!bypassed.isBool()) {
        return fail("\"isBypassed\" is missing or not a Boolean");
    }
    EffectChainConfig::SlotConfig entry{*slotType, bypassed.toBool(), {}, {}, {}, {}};
    // The first field of a wrong type ends the chain of checks, and the half-filled entry is
    // thrown away.
    if (!readOptionalString(o, "lv2Uri", entry.lv2Uri) ||
        !readOptionalString(o, "auComponentName", entry.auComponentName) ||
        !readOptionalString(o, "auComponentManufacturerName", entry.auComponentManufacturerName) ||
        !readOptionalString(o, "auStateFileName", entry.auStateFileName)) {
        return fail("a plug-in field is not a string");
    }
    return entry;
}
} // namespace

EffectChainConfig::EffectChainConfig(QString baseDirectory) : base_(std::move(baseDirectory)) {}

EffectChainConfig EffectChainConfig::standard() {
    return EffectChainConfig(Paths::applicationSupportDirectory());
}

QString EffectChainConfig::chainsDirectory() const {
    return base_ + QStringLiteral("/EffectChains");
}

QString EffectChainConfig::pluginPresetsDirectory() const {
    return base_ + QStringLiteral("/PluginPresets");
}

QString EffectChainConfig::chainFile(const QString& name) const {
    // The name goes into the path unchanged: "Default" gives EffectChains/Default.json below the
    // base folder.
    return chainsDirectory() + QLatin1Char('/') + name + QStringLiteral(".json");
}

EffectChainConfig::Slots EffectChainConfig::defaultChain() {
    Slots positions;
    const std::array<EffectSlotType, 4> builtIns{EffectSlotType::eq, EffectSlotType::reverb,
                                                 EffectSlotType::delay, EffectSlotType::timePitch};
    for (std::size_t i = 0; i < builtIns.size(); ++i) {
        // The true is the bypass flag. Only positions 0 to 3 are filled; 4 to 7 keep their empty
        // optional.
        positions[i] = SlotConfig{builtIns[i], true, {}, {}, {}, {}};
    }
    return positions;
}

EffectChainConfig::Loaded EffectChainConfig::load(const QString& name) const {
    QFile file(chainFile(name));
    if (!file.exists()) {
        // A missing file is the normal first start and not damage, so the unreadable flag stays
        // false and the caller has nothing to set aside.
        return Loaded{defaultChain(), false, {}};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Loaded{defaultChain(), true, file.errorString()};
    }
    Result<Slots> decoded = decode(file.readAll());
    if (!decoded) {
        // The default chain goes out together with the flag and the decoder's message, so the
        // caller can preserve the file before a later save replaces it.
        return Loaded{defaultChain(), true, decoded.errorMessage()};
    }
    return Loaded{*decoded, false, {}};
}

std::optional<QString> EffectChainConfig::keepUnreadable(const QString& name) const {
    return DamagedFileKeeper::setAside(chainFile(name));
}

Status EffectChainConfig::save(const QString& name, const Slots& positions) const {
    const auto failed = [&](const QString& description) {
        // Both texts are filled in by one arg() call, so a percent sign followed by a digit in the
        // name is not taken for a placeholder.
        printLine(
            QStringLiteral("[EffectChainConfig] Failed to save config '%1': %2").arg(name, description));
        return Status::failure(description);
    };
    // mkpath() also succeeds when the folder is already there, so this can run before every save.
    if (!QDir().mkpath(chainsDirectory())) {
        return failed(QStringLiteral("Could not create the folder %1").arg(chainsDirectory()));
    }
    // QSaveFile writes to a temporary file that takes the real name only in commit(). Any earlier
    // return discards it and leaves the previous chain file untouched.
    QSaveFile file(chainFile(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(file.errorString());
    }
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false.
    file.write(encode(positions));
    if (!file.commit()) {
        return failed(file.errorString());
    }
    return Status::success();
}

// Written by hand so the keys keep the order of the fields.
QByteArray EffectChainConfig::encode(const Slots& positions) {
    QByteArray out = "{\"slots\":[";
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        if (!positions[i]) {
            // An empty position is written out so that the index in the array stays the slot's
            // position: a lone effect in position 1 gives [null,{...},null, and so on up to eight.
            out += "null";
            continue;
        }
        const SlotConfig& s = *positions[i];
        out += "{\"type\":" + jsonString(EffectSlotTypes::rawValue(s.type));
        out += ",\"isBypassed\":";
        out += s.isBypassed ? "true" : "false";
        // The order of this table is the order of the keys in the file. It holds pointers, so the
        // texts are not copied.
        const std::array<std::pair<const char*, const std::optional<QString>*>, 4> optionals{{
            {"lv2Uri", &s.lv2Uri},
            {"auComponentName", &s.auComponentName},
            {"auComponentManufacturerName", &s.auComponentManufacturerName},
            {"auStateFileName", &s.auStateFileName},
        }};
        for (const auto& [key, value] : optionals) {
            // A field without a value gets no key at all, which readOptionalString() reads back as
            // none.
            if (*value) {
                out += ",\"" + QByteArray(key) + "\":" + jsonString(**value);
            }
        }
        out += '}';
    }
    out += "]}";
    return out;
}

Result<EffectChainConfig::Slots> EffectChainConfig::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        return Result<Slots>::failure(error.errorString());
    }
    // object() is empty when the document is an array, so this lookup can come before the
    // isObject() test below.
    const QJsonValue list = document.object().value(QStringLiteral("slots"));
    if (!document.isObject() || !list.isArray()) {
        return Result<Slots>::failure(QStringLiteral("\"slots\" is missing or not an array"));
    }
    Slots positions;
    const QJsonArray entries = list.toArray();
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonValue item = entries[i];
        if (item.isNull()) {
            // The position keeps its empty optional. In the same way, a list shorter than eight
            // leaves the remaining positions empty.
            continue;
        }
        if (!item.isObject()) {
            return Result<Slots>::failure(QStringLiteral("entry %1 is not an object").arg(i));
        }
        Result<SlotConfig> entry = decodeEntry(item.toObject(), i);
        if (!entry) {
            return Result<Slots>::failure(entry.errorMessage());
        }
        // Every entry is checked; only the first eight are used.
        if (i < kSlotCount) {
            positions[static_cast<std::size_t>(i)] = *entry;
        }
    }
    return positions;
}

bool EffectChainConfig::isStateFileName(const QString& name) {
    // Compiled once. Only upper-case hexadecimal groups of 8, 4, 4, 4 and 12 digits pass, so a
    // name with a slash or a lower-case UUID is refused.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.ttl$"));
    return pattern.match(name).hasMatch();
}
