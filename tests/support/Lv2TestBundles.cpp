/*
 * Fills a temporary folder with links to a fixed choice of LV2 bundles, makes that folder the
 * whole LV2_PATH and returns its path.
 */
#include "support/Lv2TestBundles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString Lv2TestBundles::install() {
    static QTemporaryDir dir; // lives as long as the test program
    // The static's initialiser runs once, so later calls neither link again nor touch the
    // environment.
    static const bool linked = [] {
        for (const char* bundle : {"core.lv2", "amp-swh.lv2", "mda.lv2", "3BandEQ.lv2"}) {
            // A link needs no existing target, so a bundle that is not installed leaves a dangling
            // link.
            QFile::link(QStringLiteral("/usr/lib/lv2/") + QLatin1String(bundle),
                        dir.filePath(QLatin1String(bundle)));
        }
        QFile::link(QStringLiteral(VELMORA_TEST_LV2_BUNDLE),
                    dir.filePath(QStringLiteral("velmora-worker-gain.lv2")));
        QFile::link(QStringLiteral(VELMORA_TEST_LV2_ODD_PORTS_BUNDLE),
                    dir.filePath(QStringLiteral("velmora-odd-ports.lv2")));
        QFile::link(QStringLiteral(VELMORA_TEST_LV2_PRESETS_BUNDLE),
                    dir.filePath(QStringLiteral("velmora-presets.lv2")));
        qputenv("LV2_PATH", dir.path().toUtf8());
        return true;
    }();
    (void)linked;
    return dir.path();
}
