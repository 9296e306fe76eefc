/*
 * Builds a row's widgets once and then refills them from a ScriptMetadata, in the constructor and
 * at each later setScript. Clicks on the switch and the run button go to the catalog with the id
 * of the script held at that moment; script_ stays as it is until the next setScript brings the
 * result. The status mark has its own step, showStatus, called from setScript.
 */
#include "scripting/views/ScriptRowView.h"

#include "scripting/ScriptCatalog.h"
#include "ui/ElidedLabel.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A mini switch: smaller than the settings window's.
constexpr QSize miniSwitch(26, 15);
constexpr int runIconSize = 12;
constexpr int runningDotSize = 6;
// A symbol of the second caption font's size.
constexpr int errorMarkSize = 11;

// A tinted pill: the radius is half the badge's full height, which is the text plus 2 px of
// padding above and below. For a text height of 14 that is (14 + 4) / 2 = 9.
QString badgeStyle(const QFontMetrics& metrics) {
    const QColor blue = Theme::system(Theme::SystemColor::blue);
    const QColor fill = Theme::withOpacity(blue, 0.15);
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: %6px; "
                          "padding: 2px 6px; }")
        .arg(blue.name())
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alphaF())
        .arg((metrics.height() + 4) / 2);
}

} // namespace

ScriptRowView::ScriptRowView(ScriptCatalog& catalog, const ScriptMetadata& script, QWidget* parent)
    : QWidget(parent), catalog_(catalog), script_(script) {
    setObjectName(QStringLiteral("ScriptRowView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    switch_ = new ToggleSwitch(script.name, this);
    switch_->setFixedSize(miniSwitch);
    // The catalog flips the flag itself; the switch shows its answer on the next change.
    connect(switch_, &ToggleSwitch::clicked, this, [this] { catalog_.toggleScript(script_.id); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // The information column takes the free width, so a description is cut only where it must be.
    buildInformation(row);
    buildEnd(row);
    // It writes to the widgets made above, so it must come after both build steps, which leave the
    // texts empty.
    setScript(script);
}

void ScriptRowView::buildInformation(QLayout* row) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    name_ = PlainText::label(QString(), this);
    name_->setObjectName(QStringLiteral("scriptName"));
    name_->setFont(Theme::font(Theme::TextStyle::body, QFont::Medium));
    nameLine->addWidget(name_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scriptStatus"));
    nameLine->addWidget(status_, 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    column->addLayout(nameLine);
    description_ = new ElidedLabel(QString(), this);
    description_->setObjectName(QStringLiteral("scriptDescription"));
    description_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(description_);
    column->addWidget(description_);
    author_ = PlainText::label(QString(), this);
    author_->setObjectName(QStringLiteral("scriptAuthor"));
    author_->setFont(Theme::font(Theme::TextStyle::caption2));
    Theme::useTertiaryText(author_);
    column->addWidget(author_);
    // Only a box layout takes a stretch factor. The cast holds because the constructor passes its
    // QHBoxLayout; another kind of layout here would be undefined behaviour.
    static_cast<QBoxLayout*>(row)->addLayout(column, 1);
}

void ScriptRowView::buildEnd(QLayout* row) {
    event_ = PlainText::label(QString(), this);
    event_->setObjectName(QStringLiteral("scriptEvent"));
    event_->setFont(Theme::font(Theme::TextStyle::caption2));
    // Read after setFont, since the radius depends on the height of the badge's own font.
    event_->setStyleSheet(badgeStyle(event_->fontMetrics()));
    row->addWidget(event_);
    // QLayout::addWidget takes no alignment, so it is set apart; without it the badge could be
    // stretched to the row's height.
    row->setAlignment(event_, Qt::AlignVCenter);
    run_ = new QToolButton(this);
    run_->setObjectName(QStringLiteral("scriptRun"));
    run_->setAutoRaise(true);
    run_->setFocusPolicy(Qt::StrongFocus);
    run_->setIconSize(QSize(runIconSize, runIconSize));
    run_->setToolTip(QStringLiteral("Run"));
    Symbols::apply(run_, QStringLiteral("play.fill"), palette().color(QPalette::ButtonText));
    connect(run_, &QToolButton::clicked, this, [this] { catalog_.runScript(script_.id); });
    row->addWidget(run_);
    row->setAlignment(run_, Qt::AlignVCenter);
}

// Also refills a row already on screen, so each optional part is both filled and shown or hidden
// here: a row whose author or event has gone must not keep the old one.
void ScriptRowView::setScript(const ScriptMetadata& script) {
    script_ = script;
    switch_->setChecked(script.isEnabled);
    switch_->setAccessibleName(script.name);
    PlainText::setLabelText(name_, script.name);
    showStatus(script.status);
    description_->setPlainText(script.description);
    description_->setVisible(!script.description.isEmpty());
    PlainText::setLabelText(author_, QStringLiteral("by ") + script.author);
    author_->setVisible(!script.author.isEmpty());
    // A script that follows an event is run by it, not by hand.
    PlainText::setLabelText(event_, script.event.value_or(QString()));
    event_->setVisible(script.event.has_value());
    // The exact opposite of the badge's condition, so a row ends in one of the two and not both.
    run_->setVisible(!script.event.has_value());
    // A disabled script keeps its button, greyed out.
    run_->setEnabled(script.isEnabled);
    run_->setAccessibleName(QStringLiteral("Run ") + script.name);
}

void ScriptRowView::showStatus(const ScriptStatus& status) {
    switch (status.kind()) {
    case ScriptStatus::Kind::idle:
        // Picture, property and accessible name are emptied together, so nothing of an earlier
        // running or error mark stays behind. The return skips the show() at the end.
        status_->clear();
        status_->setProperty(Symbols::propertyName, QString());
        status_->setAccessibleName(QString());
        status_->hide();
        return;
    case ScriptStatus::Kind::running:
        Symbols::apply(status_, QStringLiteral("circle.fill"), runningDotSize,
                       Theme::system(Theme::SystemColor::green));
        status_->setAccessibleName(QStringLiteral("Running"));
        break;
    case ScriptStatus::Kind::error:
        Symbols::apply(status_, QStringLiteral("exclamationmark.triangle.fill"), errorMarkSize,
                       Theme::system(Theme::SystemColor::red));
        status_->setAccessibleName(QStringLiteral("Error"));
        break;
    }
    status_->show();
}
