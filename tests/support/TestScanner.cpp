/*
 * Builds a MediaScannerManager with its automatic work switched off, adds the folders, and runs
 * the event loop for up to five seconds until there is a status for each. The scanner is returned
 * even if that time runs out.
 */
#include "support/TestScanner.h"

#include "support/TestLibrary.h"

#include <QTest>

std::unique_ptr<MediaScannerManager> makeTestScanner(TestLibrary& library, const QStringList& folders) {
    MediaScannerManager::Options options;
    options.requestBackup = [] {};
    options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
    options.scanAtCreation = false;
    auto scanner = std::make_unique<MediaScannerManager>(library.db(), options);
    for (const QString& folder : folders) {
        scanner->addLibraryPath(folder, false);
    }
    scanner->refreshPathStatuses();
    (void)QTest::qWaitFor([&] { return scanner->pathStatuses().size() == folders.size(); }, 5000);
    return scanner;
}
