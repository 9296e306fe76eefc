#pragma once

#include "shared/UnicodeText.h"
#include "ui/TileGridView.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

// Rows grouped under their section letters: each group keeps the rows' order, the groups are
// ordered by letter in code-point order ("#" first, then "A" to "Z", then other letters).
template <class Row> struct LetterSection {
    QString letter;
    QList<Row> rows;
};

template <class Row, class KeyOf>
QList<LetterSection<Row>> groupByLetter(const QList<Row>& rows, KeyOf keyOf) {
    QList<LetterSection<Row>> sections;
    QHash<QString, qsizetype> where;
    for (const Row& row : rows) {
        const QString key = keyOf(row);
        auto it = where.constFind(key);
        if (it == where.cend()) {
            it = where.insert(key, sections.size());
            sections.append(LetterSection<Row>{key, {}});
        }
        sections[it.value()].rows.append(row);
    }
    std::sort(sections.begin(), sections.end(), [](const LetterSection<Row>& a, const LetterSection<Row>& b) {
        return UnicodeText::compareCodePoints(a.letter, b.letter) < 0;
    });
    return sections;
}

template <class Row> QSet<QString> lettersOf(const QList<LetterSection<Row>>& sections) {
    QSet<QString> letters;
    for (const LetterSection<Row>& section : sections) {
        letters.insert(section.letter);
    }
    return letters;
}

// The grid's headings and the rows in grid order.
template <class Row>
void flattenSections(const QList<LetterSection<Row>>& sections, QList<Row>& rows,
                     QList<TileGridView::Section>& grid) {
    rows.clear();
    grid.clear();
    for (const LetterSection<Row>& section : sections) {
        rows.append(section.rows);
        grid.append(TileGridView::Section{section.letter, int(section.rows.size())});
    }
}
