#pragma once

#include <QString>

class CardFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces every settings section is made of: a card with its headline title, captions in the
// secondary colour, and rows of a label, a flexible space and a control at the trailing edge.
namespace SettingsCards {

// A card with the title in the headline font and 4 px below it; `body` gets the card's layout.
CardFrame* card(const QString& title, QVBoxLayout** body, QWidget* parent = nullptr);
QLabel* caption(const QString& text, QWidget* parent = nullptr);
QLabel* rowLabel(const QString& text, QWidget* parent = nullptr);
// label, stretch, control.
QHBoxLayout* row(QWidget* label, QWidget* control);
// The tab's column of cards, 20 px apart, inside a vertical scroll area.
QWidget* scrollingColumn(QWidget* content, QVBoxLayout** column);

} // namespace SettingsCards
