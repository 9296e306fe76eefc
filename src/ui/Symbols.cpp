/*
 * Turns a symbol name into a tinted QIcon or QPixmap through one table, whose entries name a theme
 * icon or hold an SVG. The icon() overloads end in the one with two tints, which selects the
 * Breeze theme when an entry needs it and wraps the source in a SymbolIconEngine. pixmap() draws
 * through such an icon, and the apply() overloads set the result on a button, action or label and
 * record the name as a property. For buttons and labels, a tint that PaletteFollower derives from
 * the look is also redrawn when the palette changes.
 */
#include "ui/Symbols.h"

#include "ui/SymbolIconEngine.h"
#include "ui/PaletteFollower.h"
#include "ui/Theme.h"
#include "ui/ThemeIconFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QStandardPaths>

namespace {

// Each entry fills one field and leaves the other empty. The svg field decides: where it has
// bytes, icon() skips the theme and the engine renders them, so a themeName beside it would not be
// drawn.
struct SymbolSource {
    QString themeName; // a Breeze icon
    QByteArray svg;    // or our own drawing, black on transparent, 24 × 24
};

// One closed outline shared by both stars, so switching between them moves nothing. Its points run
// from 2.5 to 21.5 across and 2.5 to 20.6 down; the 1.6 stroke of the empty star adds 0.8 on each
// side, which reaches 1.7 and 22.3 and still fits the 24-unit box.
const QByteArray starPath =
    QByteArrayLiteral("M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z");

// The black is only a mask, as tinting replaces the colour and keeps the alpha. With a fill of
// "none" the inside of the empty star stays transparent, so the tint colours just its line.
QByteArray starSvg(bool filled) {
    const QByteArray paint = filled ? QByteArrayLiteral("fill=\"#000\"")
                                    : QByteArrayLiteral("fill=\"none\" stroke=\"#000\" stroke-width=\"1.6\"");
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
           "<path " +
           paint + " stroke-linejoin=\"round\" d=\"" + starPath + "\"/></svg>";
}

// Built once, on the first call, and not changed afterwards, so references and iterators into it
// stay valid. The star entries read starPath, a global of this file, so a first call from another
// file's static initialiser could come before starPath is constructed.
const QHash<QString, SymbolSource>& table() {
    static const QHash<QString, SymbolSource> symbols = [] {
        QHash<QString, SymbolSource> t;
        // insert() replaces the value of a key already present, so when a symbol is listed twice,
        // in either form, the later line decides.
        const auto theme = [&t](const char* symbol, const char* name) {
            t.insert(QString::fromLatin1(symbol), {QString::fromLatin1(name), {}});
        };
        // Sidebar and main window.
        theme("house.fill", "go-home");
        theme("person.2.fill", "system-users");
        theme("opticaldisc.fill", "media-optical");
        theme("music.note", "view-media-track");
        theme("rectangle.split.3x1", "view-file-columns");
        theme("folder.fill", "folder");
        theme("folder", "folder");
        theme("clock.fill", "view-media-recent");
        theme("heart.fill", "love");
        theme("chart.bar.fill", "view-statistics");
        theme("arrow.down.doc", "document-open-recent");
        theme("applescript", "text-x-script");
        // Filled and plain variants can share one theme icon: plus.circle and plus.circle.fill
        // both become list-add, so swapping them changes nothing on screen. The engine keeps
        // drawings by symbol, so the two are still drawn and kept separately.
        theme("plus.circle", "list-add");
        theme("plus.circle.fill", "list-add");
        theme("gearshape", "configure");
        theme("gearshape.2", "settings-configure");
        theme("music.note.list", "view-media-playlist");
        theme("square.and.arrow.down", "document-import");
        theme("folder.badge.plus", "folder-new");
        theme("chevron.left", "go-previous");
        theme("chevron.right", "go-next");
        theme("magnifyingglass", "edit-find");
        theme("xmark", "window-close");
        theme("list.bullet", "view-list-details");
        theme("music.note.house", "go-home");
        theme("music.note.house.fill", "go-home");
        theme("rectangle.stack", "view-media-album-cover");
        theme("rectangle.stack.fill", "view-media-album-cover");
        // Playback.
        theme("play.fill", "media-playback-start");
        theme("pause.fill", "media-playback-pause");
        theme("forward.fill", "media-skip-forward");
        theme("backward.fill", "media-skip-backward");
        theme("shuffle", "media-playlist-shuffle");
        theme("text.insert", "edit-table-insert-row-below");
        theme("repeat", "media-playlist-repeat");
        theme("speaker.wave.2.fill", "audio-volume-medium");
        theme("speaker.slash.fill", "audio-volume-muted");
        // Control bar.
        theme("backward.end.alt.fill", "media-skip-backward");
        theme("forward.end.alt.fill", "media-skip-forward");
        theme("repeat.1", "media-repeat-single");
        theme("speaker.wave.1.fill", "audio-volume-low");
        theme("speaker.wave.3.fill", "audio-volume-high");
        theme("sidebar.trailing", "sidebar-expand-right");
        theme("antenna.radiowaves.left.and.right", "radio");
        // Breeze's transport icons are bare glyphs; the big play button is a disc with the glyph cut
        // out (a white tint on a tile shows the cover through it).
        t.insert(QStringLiteral("play.circle.fill"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><path fill=\"#000\" fill-rule=\"evenodd\" "
                                    "d=\"M1.5 12a10.5 10.5 0 1 0 21 0a10.5 10.5 0 1 0 -21 0Z "
                                    "M9.5 7.2 L17 12 L9.5 16.8 Z\"/></svg>")});
        t.insert(QStringLiteral("pause.circle.fill"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><path fill=\"#000\" fill-rule=\"evenodd\" "
                                    "d=\"M1.5 12a10.5 10.5 0 1 0 21 0a10.5 10.5 0 1 0 -21 0Z "
                                    "M8.5 7.5 H11 V16.5 H8.5 Z M13 7.5 H15.5 V16.5 H13 Z\"/></svg>")});
        t.insert(QStringLiteral("heart"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><path fill=\"none\" stroke=\"#000\" "
                                    "stroke-width=\"1.8\" stroke-linejoin=\"round\" d=\"M12 20.5 "
                                    "C5 15.5 2.5 12.3 2.5 8.8 C2.5 6 4.6 4 7.2 4 C9.2 4 10.8 5.2 12 7 "
                                    "C13.2 5.2 14.8 4 16.8 4 C19.4 4 21.5 6 21.5 8.8 C21.5 12.3 19 15.5 "
                                    "12 20.5 Z\"/></svg>")});
        // Library verification.
        // Breeze's success emblems are filled shapes that a tint would turn into a plain blot.
        t.insert(QStringLiteral("checkmark.circle.fill"),
                 {{},
                  QByteArrayLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                      "viewBox=\"0 0 24 24\"><path fill=\"#000\" fill-rule=\"evenodd\" d=\"M2 12a10 10 "
                      "0 1 0 20 0a10 10 0 1 0 -20 0Z M6.3 12.4 L10.2 16.3 L17.7 8.8 L16.3 7.4 "
                      "L10.2 13.5 L7.7 11 Z\"/></svg>")});
        t.insert(QStringLiteral("checkmark.shield"),
                 {{},
                  QByteArrayLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                      "viewBox=\"0 0 24 24\"><g fill=\"none\" stroke=\"#000\" stroke-width=\"1.6\" "
                      "stroke-linejoin=\"round\" stroke-linecap=\"round\"><path d=\"M12 2.5 L19.5 5.5 "
                      "V11.5 C19.5 16.2 16.3 19.8 12 21.5 C7.7 19.8 4.5 16.2 4.5 11.5 V5.5 Z\"/>"
                      "<path d=\"M8.5 12 L11 14.5 L15.8 9.5\"/></g></svg>")});
        theme("trash", "edit-delete");
        // Playlist, radio and statistics pages.
        theme("slider.horizontal.3", "view-filter");
        theme("square.and.arrow.up", "document-export");
        theme("stop.fill", "media-playback-stop");
        theme("play.circle", "media-playback-start");
        theme("guitars", "view-media-genre");
        // Now-playing panel, mini player and immersive window.
        theme("calendar", "view-calendar");
        theme("text.quote", "format-text-blockquote");
        theme("pause.circle.fill", "media-playback-pause");
        theme("speaker.fill", "audio-volume-low");
        // Library pages.
        theme("clock", "view-media-recent");
        theme("chevron.down", "go-down");
        // Search and the smart-playlist editor.
        theme("xmark.circle.fill", "window-close");
        theme("minus.circle.fill", "list-remove");
        // The artwork picker.
        theme("doc.on.clipboard", "edit-paste");
        theme("photo", "image-x-generic");
        theme("photo.on.rectangle.angled", "insert-image");
        theme("wifi.slash", "network-disconnect");
        theme("arrow.up.doc", "document-import");
        // Plug-in panels.
        theme("slider.horizontal.3", "adjustlevels");
        theme("info.circle", "help-about");
        // The effects editor.
        theme("puzzlepiece", "plugins");
        theme("power", "system-shutdown");
        theme("line.3.horizontal", "application-menu");
        theme("metronome", "chronometer");
        theme("waveform.path", "kdenlive-show-audiothumb");
        theme("plus", "list-add");
        // Breeze's faders all lie horizontally; three upright ones with their knobs.
        t.insert(QStringLiteral("slider.vertical.3"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><g fill=\"#000\"><rect x=\"5.2\" y=\"3\" "
                                    "width=\"1.6\" height=\"18\"/><rect x=\"11.2\" y=\"3\" width=\"1.6\" "
                                    "height=\"18\"/><rect x=\"17.2\" y=\"3\" width=\"1.6\" height=\"18\"/>"
                                    "<circle cx=\"6\" cy=\"15\" r=\"2.6\"/><circle cx=\"12\" cy=\"8\" "
                                    "r=\"2.6\"/><circle cx=\"18\" cy=\"12.5\" r=\"2.6\"/></g></svg>")});
        theme("person.fill", "view-media-artist");
        // Album and artist grids.
        theme("square.stack", "view-media-album-cover");
        theme("person.2", "system-users");
        // The library radio stations; Breeze has no instruments, so the nearest pictures stand in.
        theme("guitars.fill", "view-media-genre");
        theme("sparkle", "draw-star");
        theme("sparkles", "draw-star");
        theme("waveform", "kdenlive-show-audiothumb");
        // The track editor.
        theme("waveform.and.magnifyingglass", "edit-find");
        theme("number", "format-list-ordered");
        theme("mic.fill", "audio-input-microphone");
        theme("music.mic", "audio-input-microphone");
        theme("leaf.fill", "games-config-background");
        theme("tree.fill", "games-config-board");
        theme("bolt.fill", "games-difficult");
        theme("flame.fill", "games-highscores");
        theme("pianokeys", "audio-midi");
        theme("music.quarternote.3", "music-note-16th");
        theme("sun.max.fill", "weather-clear");
        // The settings window.
        theme("play.circle", "media-playback-start");
        theme("icloud.and.arrow.up", "cloud-upload");
        theme("icloud.and.arrow.down", "cloud-download");
        theme("lock.open", "object-unlocked");
        theme("arrow.clockwise", "view-refresh");
        theme("network", "network-connect");
        // The Scripts page and the script console: a status dot and the error mark of a line, which
        // Breeze draws only as coloured emblems that a tint would turn into blots; the warning
        // triangles, which Breeze's small sizes draw as a speech bubble.
        t.insert(QStringLiteral("exclamationmark.triangle"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><path fill=\"none\" stroke=\"#000\" "
                                    "stroke-width=\"1.8\" stroke-linejoin=\"round\" d=\"M12 3 L22 20.5 "
                                    "H2 Z\"/><path fill=\"#000\" d=\"M11 9 H13 L12.6 15 H11.4 Z "
                                    "M11 16.6 H13 V18.4 H11 Z\"/></svg>")});
        // The even-odd rule leaves a point inside two shapes unpainted, so the bar (8.5 to 15
        // down) and the dot (16.6 to 18.8) are holes in the triangle. A tint colours the triangle
        // and the background shows through the mark.
        t.insert(QStringLiteral("exclamationmark.triangle.fill"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><path fill=\"#000\" fill-rule=\"evenodd\" "
                                    "d=\"M12 2 L23 21.5 H1 Z M10.9 8.5 V15 H13.1 V8.5 Z M10.9 16.6 V18.8 "
                                    "H13.1 V16.6 Z\"/></svg>")});
        t.insert(QStringLiteral("circle.fill"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><circle fill=\"#000\" cx=\"12\" cy=\"12\" "
                                    "r=\"10\"/></svg>")});
        // The ring's radius of 9.5 plus half its 1.8 stroke reaches 10.4 from the centre, so it
        // spans 1.6 to 22.4 and is not cut off by the 24-unit box.
        t.insert(QStringLiteral("xmark.circle"),
                 {{},
                  QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                    "viewBox=\"0 0 24 24\"><g fill=\"none\" stroke=\"#000\" "
                                    "stroke-width=\"1.8\" stroke-linecap=\"round\"><circle cx=\"12\" "
                                    "cy=\"12\" r=\"9.5\"/><path d=\"M8.5 8.5 L15.5 15.5 M15.5 8.5 "
                                    "L8.5 15.5\"/></g></svg>")});
        // Breeze's star is an 8-pixel emblem: too small to rate with.
        t.insert(QStringLiteral("star"), {{}, starSvg(false)});
        t.insert(QStringLiteral("star.fill"), {{}, starSvg(true)});
        return t;
    }();
    return symbols;
}

} // namespace

// icon() calls this for each symbol that comes from the theme, so the early return keeps a
// repeated call down to one string comparison. The name must match exactly: under "breeze-dark"
// the function goes on and selects "breeze".
void Symbols::useBreezeTheme() {
    if (QIcon::themeName() == QStringLiteral("breeze")) {
        return;
    }
    // Without a desktop platform theme (offscreen, a bare X server) Qt searches only its resources.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Added by hand so that both are searched even when the environment's data directories leave
    // them out.
    dataDirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        // New directories go behind the existing ones, which keep their precedence. With
        // /usr/share in the list twice, the first pass adds /usr/share/icons and the second finds
        // it in paths; contains() comes first, so a repeat costs no look at the disk.
        if (!paths.contains(icons) && QFileInfo(icons).isDir()) {
            paths << icons;
        }
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
    ThemeIconFiles::answerForApplicationTheme();
}

QStringList Symbols::knownNames() {
    QStringList names = table().keys();
    // QHash gives its keys in no fixed order, and the order can differ between runs; sorting makes
    // the list stable.
    names.sort();
    return names;
}

QString Symbols::themeName(const QString& symbol) {
    return table().value(symbol).themeName;
}

QIcon Symbols::icon(const QString& symbol) {
    // An invalid QColor means no tint: the engine then leaves the drawing in its own colours,
    // which for the SVGs of the table is black.
    return icon(symbol, QColor(), QColor());
}

// The size is in device-independent pixels: 16 at a ratio of 2 asks for 32 × 32 pixels, which
// still take up 16 × 16 in the layout.
QPixmap Symbols::pixmap(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio) {
    const QIcon source = icon(symbol, tint);
    if (source.isNull()) {
        return {};
    }
    return source.pixmap(QSize(size, size), devicePixelRatio);
}

QIcon Symbols::icon(const QString& symbol, const QColor& tint) {
    return icon(symbol, tint, QColor());
}

// Nothing is drawn here: the engine draws each size when a view first shows it.
QIcon Symbols::icon(const QString& symbol, const QColor& tint, const QColor& selectedTint) {
    const auto it = table().constFind(symbol);
    if (it == table().constEnd()) {
        return {};
    }
    // An entry with its own SVG needs no theme, so neither the theme set-up nor the lookup runs
    // for it. For the others the theme is set first, since QIcon::fromTheme searches the theme in
    // force at that moment.
    if (it->svg.isEmpty()) {
        useBreezeTheme();
        // Qt's lookup, which reads the theme's files, only where ours cannot tell.
        if (!ThemeIconFiles::current().knowsOf(it->themeName) && QIcon::fromTheme(it->themeName).isNull()) {
            // A missing theme icon has to be caught here. The engine counts itself null only when
            // it has neither SVG nor theme name, so an icon built on it would look usable to
            // isNull() and have no picture.
            return {};
        }
    }
    // The QIcon owns the engine. QString and QByteArray share their data, so an icon holds the
    // table's SVG without copying its bytes. The symbol is part of the key under which drawings
    // are kept, so one symbol must keep standing for the same source while the program runs.
    return QIcon(new SymbolIconEngine(symbol, it->svg, it->themeName, tint, selectedTint));
}

namespace {

const QString symbolKey = QStringLiteral("symbol");

// A symbol tinted in a colour of the look is drawn again in that colour of the new look.
void followLook(QWidget* widget, const QColor& tint, std::function<void(const QColor&)> draw) {
    PaletteFollower::Derive derive = PaletteFollower::lookColour(widget, tint);
    // Without a derivation the tint is a fixed colour. The entry of an earlier apply() is then
    // dropped, or a later change of look would bring back the old symbol in the old tint's
    // successor.
    if (!derive) {
        PaletteFollower::forget(widget, symbolKey);
        return;
    }
    // The colour is not remembered but derived at each change from the palette the widget inherits
    // at that time. The callback holds the widget as a plain pointer, so it must not run after the
    // widget is gone.
    PaletteFollower::onChange(widget, symbolKey, [widget, derive, draw = std::move(draw)] {
        draw(derive(PaletteFollower::inherited(widget)));
    });
}

} // namespace

// The name is recorded even when no icon is found; the button then has an empty icon, and
// symbolName() tells what was asked for, not what is seen. The callback copies the symbol, since
// it outlives this call, and sets only the icon, as the name stays the same.
void Symbols::apply(QAbstractButton* button, const QString& symbol, const QColor& tint) {
    button->setIcon(icon(symbol, tint));
    button->setProperty(propertyName, symbol);
    followLook(button, tint, [button, symbol](const QColor& now) { button->setIcon(icon(symbol, now)); });
}

// followLook works on widgets and a QAction is not one, so the action's icon keeps this tint until
// apply() is called again.
void Symbols::apply(QAction* action, const QString& symbol, const QColor& tint) {
    action->setIcon(icon(symbol, tint));
    action->setProperty(propertyName, symbol);
}

// Unlike a button's QIcon, a label's pixmap is drawn at once for one size and one pixel ratio. The
// callback therefore keeps the size and reads the ratio from the label again at each redraw.
void Symbols::apply(QLabel* label, const QString& symbol, int size, const QColor& tint) {
    label->setPixmap(pixmap(symbol, size, tint, label->devicePixelRatioF()));
    label->setProperty(propertyName, symbol);
    followLook(label, tint, [label, symbol, size](const QColor& now) {
        label->setPixmap(pixmap(symbol, size, now, label->devicePixelRatioF()));
    });
}

QString Symbols::symbolName(const QObject* object) {
    // A property that was never set reads as an invalid QVariant, whose toString() is empty, so an
    // object without a symbol gives the same answer as null.
    return object ? object->property(propertyName).toString() : QString();
}
