/*
 * Drives two Python scripts inside a private desktop session and turns their text output into
 * values a test can compare. dump() has the accessibility tree written to a file and parses it
 * line by line into a flat list of nodes, where depth alone carries the nesting. The Tree queries
 * search that list in order and, unless said otherwise, settle on the first showing match.
 * press(), setText() and walk() act on the program itself, so a Tree taken earlier does not show
 * their effect and a new dump() is needed.
 */
#include "support/ScreenReader.h"

#include "support/PrivateDesktopSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// A Python string literal as repr() writes it, quotes and escapes removed.
QString pythonString(const QString& text, qsizetype from, qsizetype* end) {
    // `from` is the position of the opening quote, which is remembered because repr() uses either
    // kind; the same kind closes the literal.
    const QChar quote = from < text.size() ? text[from] : QLatin1Char('\'');
    QString value;
    qsizetype i = from + 1;
    for (; i < text.size() && text[i] != quote; ++i) {
        // The backslash is dropped and the character after it kept unseen by the loop's test, so
        // 'a\'b' gives a'b and does not end at the inner quote.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
        }
        value += text[i];
    }
    *end = i + 1;
    return value;
}

// "  [push button] 'Play' desc='' actions=['Press', 'SetFocus'] at=(…) {focusable}"
std::optional<ScreenReader::Node> parseNode(const QString& line) {
    // Captures the indentation, the role and the opening quote of the name. Lines of any other
    // shape are not nodes.
    static const QRegularExpression head(QStringLiteral("^( *)\\[([^\\]]+)\\] (['\"])"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    ScreenReader::Node node;
    // Two spaces per level: a line indented by four has depth 2.
    node.depth = int(m.capturedLength(1) / 2);
    node.role = m.captured(2);
    qsizetype end = 0;
    node.name = pythonString(line, m.capturedStart(3), &end);
    // " desc='…'" and " text='…'" follow the name, in that order, each only when there is one.
    for (auto [field, value] : {std::pair{QStringLiteral(" desc="), &node.description},
                                std::pair{QStringLiteral(" text="), &node.text}}) {
        // `end` moves on only when the field is there, so a missing description leaves the text to
        // be looked for at the same place.
        if (line.mid(end).startsWith(field)) {
            *value = pythonString(line, end + field.size(), &end);
        }
    }
    // The remaining fields are searched only behind the quoted strings, so a name that contains
    // "NOT-SHOWING" or "at=(" cannot be taken for one.
    const QString rest = line.mid(end);
    node.showing = !rest.contains(QStringLiteral("NOT-SHOWING"));
    // Tied to the end of the line, where the states stand. Without them the capture is empty and
    // both flags come out false.
    static const QRegularExpression flags(QStringLiteral("\\{([^}]*)\\}$"));
    const QStringList states = flags.match(rest).captured(1).split(QLatin1Char(','));
    node.focused = states.contains(QStringLiteral("focused"));
    node.sensitive = states.contains(QStringLiteral("sensitive"));
    static const QRegularExpression actions(QStringLiteral("actions=\\[([^\\]]*)\\]"));
    const QRegularExpressionMatch a = actions.match(rest);
    if (a.hasMatch()) {
        for (QString action : a.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
            // Takes off the quotes around the action: 'Press' with quotes is 7 characters, of
            // which the middle 5 are kept.
            node.actions << action.mid(1, action.size() - 2);
        }
    }
    // The position may be negative, for a node beyond the left or upper edge; width and height may
    // not.
    static const QRegularExpression at(QStringLiteral("at=\\((-?\\d+), (-?\\d+), (\\d+), (\\d+)\\)"));
    if (const QRegularExpressionMatch e = at.match(rest); e.hasMatch()) {
        node.at =
            QRect(e.captured(1).toInt(), e.captured(2).toInt(), e.captured(3).toInt(), e.captured(4).toInt());
    }
    return node;
}

} // namespace

// The session is kept by reference and must outlive this object.
ScreenReader::ScreenReader(const PrivateDesktopSession& session, QString toolsFolder, QString application)
    : session_(session), tools_(std::move(toolsFolder)), application_(std::move(application)) {}

bool ScreenReader::available(const QString& toolsFolder) {
    // The files are looked for first, so Python is started only when both scripts are there.
    return QFile::exists(toolsFolder + QStringLiteral("/atspi_dump.py")) &&
           QFile::exists(toolsFolder + QStringLiteral("/tab_walk.py")) &&
           runBusClient(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}).exitCode == 0;
}

QString ScreenReader::script(const QString& name) const {
    return tools_ + QLatin1Char('/') + name;
}

ScreenReader::Tree ScreenReader::dump(const QString& file) const {
    Tree tree;
    tree.file = file;
    // The run's result is not looked at: what counts is the file. If it cannot be opened, the tree
    // has no nodes and both counts stay -1, which tells "no dump" from "no controls".
    session_.run(kPython,
                 {script(QStringLiteral("atspi_dump.py")), QStringLiteral("dump"), application_, file},
                 60000);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return tree;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression controls(
        QStringLiteral("^controls .*; showing: named (\\d+), unnamed (\\d+)$"));
    // Set between the list's heading and the next "# summary" line. While it is set, lines are
    // kept as raw text and do not reach parseNode(), so an entry of the list cannot turn up among
    // the nodes as well.
    bool inUnnamedList = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("# summary"))) {
            inUnnamedList = false;
        }
        if (const QRegularExpressionMatch m = controls.match(line); m.hasMatch()) {
            tree.namedControls = m.captured(1).toInt();
            tree.unnamedControls = m.captured(2).toInt();
        } else if (line == QStringLiteral("unnamed showing controls:")) {
            inUnnamedList = true;
        } else if (inUnnamedList) {
            tree.unnamedList += line + QLatin1Char('\n');
        } else if (std::optional<Node> node = parseNode(line)) {
            tree.nodes << *node;
        }
    }
    return tree;
}

QList<ScreenReader::Node> ScreenReader::Tree::showingChildren(const QString& parentRole,
                                                              const QString& parentName,
                                                              const QString& role) const {
    QList<Node> found;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const Node& parent = nodes[i];
        if (parent.role != parentRole || parent.name != parentName || !parent.showing) {
            continue;
        }
        // Nodes are listed parent first, so a subtree is the run of deeper nodes that follows. For
        // depths 1, 2, 3, 2, 1 the first node's run is the next three, which means that
        // grandchildren and deeper nodes are found too.
        for (qsizetype j = i + 1; j < nodes.size() && nodes[j].depth > parent.depth; ++j) {
            if (nodes[j].showing && nodes[j].role == role) {
                found << nodes[j];
            }
        }
        // Only the first matching parent counts, even when nothing of the role is below it.
        break;
    }
    return found;
}

bool ScreenReader::Tree::hasShowing(const QString& role, const QString& name) const {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& n) { return n.showing && n.role == role && n.name == name; });
}

QString ScreenReader::Tree::firstShowingName(const QString& role) const {
    for (const Node& n : nodes) {
        if (n.showing && n.role == role) {
            return n.name;
        }
    }
    return {};
}

std::optional<ScreenReader::Node> ScreenReader::Tree::firstShowing(const QString& role,
                                                                   const QString& name) const {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) {
        return n.showing && n.role == role && n.name == name;
    });
    // Returns a copy, which stays valid after the tree is gone.
    return found == nodes.end() ? std::nullopt : std::optional<Node>(*found);
}

QRect ScreenReader::Tree::extentOf(const QString& role, const QString& nameRegex) const {
    const QRegularExpression name(nameRegex);
    for (const Node& n : nodes) {
        // The pattern may match anywhere in the name: "Play" also finds "Playlist" unless it is
        // anchored with ^ and $.
        if (n.showing && n.role == role && name.match(n.name).hasMatch()) {
            return n.at;
        }
    }
    return {};
}

QStringList ScreenReader::Tree::focus() const {
    QStringList found;
    for (const Node& n : nodes) {
        if (n.showing && n.focused && !n.name.isEmpty()) {
            // Written in the form walk() returns for names in single quotes, so the two can be
            // compared.
            found << QStringLiteral("[%1] '%2'").arg(n.role, n.name);
        }
    }
    return found;
}

bool ScreenReader::focusBecomes(const QString& stop, const QString& file, int ms) const {
    QElapsedTimer timer;
    timer.start();
    // Needs no sleep, as running the script paces the loop. The time is checked between dumps
    // only, so the last one may end after `ms`, and its answer still counts.
    while (timer.elapsed() < ms) {
        if (dump(file).focus().contains(stop)) {
            return true;
        }
    }
    return false;
}

bool ScreenReader::press(const QString& role, const QString& nameRegex, const QString& action) const {
    QStringList arguments{script(QStringLiteral("atspi_dump.py")), QStringLiteral("do"), application_, role,
                          nameRegex};
    // Left out when empty, so that the script falls back to its default and does not look for an
    // action with an empty name.
    if (!action.isEmpty()) {
        arguments << action;
    }
    return session_.run(kPython, arguments, 30000).exitCode == 0;
}

bool ScreenReader::setText(const QString& nameRegex, const QString& text) const {
    return session_
               .run(kPython,
                    {script(QStringLiteral("atspi_dump.py")), QStringLiteral("settext"), application_,
                     nameRegex, text},
                    30000)
               .exitCode == 0;
}

QStringList ScreenReader::walk(const QString& key, int count) const {
    // The time allowed grows with the work: 10 presses get 20000 + 10 * 2000 = 40000 ms.
    const ClientRun run = session_.run(
        kPython, {script(QStringLiteral("tab_walk.py")), application_, QString::number(count), key},
        20000 + count * 2000);
    // The name is matched as a whole literal in either kind of quotes, stepping over escaped
    // characters, so a quote inside it does not cut it short. The role and name are optional: a
    // press that moved no focus still matches.
    static const QRegularExpression stop(
        QStringLiteral("^\\S+ +\\d+: (\\[[^\\]]+\\] (?:'(?:[^'\\\\]|\\\\.)*'|\"(?:[^\"\\\\]|\\\\.)*\"))?"));
    QStringList stops;
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = stop.match(line); m.hasMatch()) {
            // The text is kept as printed, quotes and escapes included. An empty capture is added
            // too, which keeps the entries in step with the presses.
            stops << m.captured(1);
        }
    }
    return stops;
}
