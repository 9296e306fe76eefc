// The entry of every GUI benchmark: widgets need a QApplication, on the offscreen platform unless
// the caller chose another.
#include "support/BenchLibrary.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    return BenchLibrary::runSelectedBenchmarks(argc, argv);
}
