#include "app/MainWindow.h"
#include "shared/Paths.h"
#include "shared/Preferences.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    applicationSupportDirectory();
    Preferences::standard();

    MainWindow window;
    window.show();
    return QApplication::exec();
}
