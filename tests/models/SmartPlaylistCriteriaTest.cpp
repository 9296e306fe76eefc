/*
 * Checks the JSON form of smart playlist criteria: what toJson() writes, what fromJson() accepts
 * and what it refuses. One sample with two rules feeds the round trip, the refusal cases and the
 * rule comparison. The refusal test parses the sample's JSON once and lets most cases change one
 * part of a copy, so a refusal can be traced to that part.
 */
#include "models/SmartPlaylistCriteria.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The first rule has a fixed id so that its text can be searched for in the JSON, and quotes in
// its value so that the round trip covers escaping. The second rule gets a random id, so two calls
// return criteria that are not equal; a test that compares has to keep one result.
SmartPlaylistCriteria sample() {
    SmartPlaylistCriteria c;
    c.matchAll = false;
    c.rules = {SmartPlaylistRule{QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")),
                                 SmartPlaylistField::artistName, SmartPlaylistComparison::contains, "Bea \"x\""},
               SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistField::year, SmartPlaylistComparison::greaterThan,
                                 "1965"}};
    c.limit = 25;
    c.orderBy = SmartPlaylistOrder::playCountDesc;
    return c;
}

TEST(SmartPlaylistCriteriaTest, JsonRoundTripsAndUsesUpperCaseIds) {
    const SmartPlaylistCriteria c = sample();
    const QString json = c.toJson();
    EXPECT_TRUE(json.contains("\"id\":\"1B4E28BA-2FA1-11D2-883F-0016D3CCA427\"")) << json.toStdString();
    // The sample's own value holds a space, so a space alone says nothing about the layout. A
    // colon followed by a space is what indented output would add.
    EXPECT_FALSE(json.contains(' ') && json.contains(": ")) << "compact output";
    EXPECT_EQ(SmartPlaylistCriteria::fromJson(json), c);
    EXPECT_EQ(qHash(*SmartPlaylistCriteria::fromJson(json)), qHash(c));

    SmartPlaylistCriteria unlimited = c;
    unlimited.limit.reset();
    const QString noLimit = unlimited.toJson();
    // An unset limit leaves the key out instead of writing null, and a missing key reads back as
    // no limit.
    EXPECT_FALSE(noLimit.contains("limit"));
    EXPECT_EQ(SmartPlaylistCriteria::fromJson(noLimit), unlimited);
    EXPECT_NE(unlimited, c);
}

TEST(SmartPlaylistCriteriaTest, ReadsLowerCaseIdsWhiteSpaceAndANullLimit) {
    const auto c = SmartPlaylistCriteria::fromJson(
        R"({ "orderBy" : "random", "limit": null, "matchAll": true,
             "rules": [ {"value": "", "comparison": "equals", "field": "is_favorite",
                         "id": "1b4e28ba-2fa1-11d2-883f-0016d3cca427"} ] })");
    // Stops the test here when nothing could be read, because the lines below look inside the
    // result.
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->limit);
    EXPECT_EQ(c->orderBy, SmartPlaylistOrder::random);
    ASSERT_EQ(c->rules.size(), 1);
    EXPECT_EQ(c->rules[0].id, QUuid::fromString(QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427")));
    EXPECT_EQ(c->rules[0].field, SmartPlaylistField::isFavorite);
}

TEST(SmartPlaylistCriteriaTest, AnyMissingOrMistypedPartMakesTheWholeTextUnreadable) {
    const QJsonObject good = QJsonDocument::fromJson(sample().toJson().toUtf8()).object();
    const auto edited = [&](const std::function<void(QJsonObject&)>& edit) {
        // Working on a copy keeps the edits of one case out of the next.
        QJsonObject o = good;
        edit(o);
        return QString::fromUtf8(QJsonDocument(o).toJson());
    };
    // An undefined value stands for "remove this key", since JSON has no way to hold one. Qt hands
    // out arrays and objects by value, so the changed rule has to be put back into the array and
    // the array back into the object, or the edit would be lost.
    const auto editedRule = [&](const char* key, const QJsonValue& value) {
        return edited([&](QJsonObject& o) {
            QJsonArray rules = o["rules"].toArray();
            QJsonObject rule = rules[0].toObject();
            if (value.isUndefined()) {
                rule.remove(key);
            } else {
                rule[key] = value;
            }
            rules[0] = rule;
            o["rules"] = rules;
        });
    };
    // Several cases are near misses: 2.5 is a number but not a whole one, and "25" is whole but a
    // string. The id in braces is a form QUuid itself can parse, yet it is refused here.
    const std::pair<const char*, QString> cases[] = {
        {"not json", "{"},
        {"an array", "[]"},
        {"no matchAll", edited([](QJsonObject& o) { o.remove("matchAll"); })},
        {"matchAll as number", edited([](QJsonObject& o) { o["matchAll"] = 1; })},
        {"no rules", edited([](QJsonObject& o) { o.remove("rules"); })},
        {"no orderBy", edited([](QJsonObject& o) { o.remove("orderBy"); })},
        {"unknown order", edited([](QJsonObject& o) { o["orderBy"] = "title_desc"; })},
        {"fractional limit", edited([](QJsonObject& o) { o["limit"] = 2.5; })},
        {"limit as text", edited([](QJsonObject& o) { o["limit"] = "25"; })},
        {"rule not an object", edited([](QJsonObject& o) { o["rules"] = QJsonArray{1}; })},
        {"rule without id", editedRule("id", QJsonValue::Undefined)},
        {"rule id with braces", editedRule("id", "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}")},
        {"rule id too short", editedRule("id", "1B4E28BA-2FA1-11D2-883F")},
        {"unknown field", editedRule("field", "bpm")},
        {"unknown comparison", editedRule("comparison", "like")},
        {"value as number", editedRule("value", 1965)},
        {"no value", editedRule("value", QJsonValue::Undefined)}};
    for (const auto& [name, json] : cases) {
        EXPECT_FALSE(SmartPlaylistCriteria::fromJson(json)) << name;
    }
    // The unchanged sample goes through the same helper and must still be readable; otherwise the
    // refusals above could come from the helper and not from the edits.
    EXPECT_TRUE(SmartPlaylistCriteria::fromJson(edited([](QJsonObject&) {})));
}

TEST(SmartPlaylistCriteriaTest, RulesCompareOverEveryField) {
    const SmartPlaylistRule rule = sample().rules[0];
    SmartPlaylistRule other = rule;
    EXPECT_EQ(other, rule);
    other.value = "x";
    EXPECT_NE(other, rule);
    // Starts again from an equal copy, so that the id is the one difference in the next check.
    other = rule;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, rule);
    EXPECT_NE(SmartPlaylistRule().id, SmartPlaylistRule().id) << "a new rule gets a fresh id";
}

} // namespace
