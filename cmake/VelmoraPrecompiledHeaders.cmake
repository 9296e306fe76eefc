# Precompiled headers: the standard library and Qt headers most files include, parsed once per library
# instead of once per file. Only headers from outside the checkout belong here: a header of ours
# would make every file of the library rebuild on each change to it.
# GCC only: the compiler cache's checksum of a precompiled header (cmake/CompilerCacheLauncher.sh)
# reads GCC's dependency output, and the clang fuzz build does not need it.
option(VELMORA_PCH "Precompile the standard library and Qt headers" ON)
set(VELMORA_PCH_ENABLED OFF)
if(VELMORA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VELMORA_PCH_ENABLED ON)
endif()

set(VELMORA_PCH_CORE
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <functional>
    <limits> <map> <memory> <mutex> <optional> <string> <thread> <utility> <variant> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QLoggingCategory> <QObject> <QPointer>
    <QRegularExpression> <QSaveFile> <QSet> <QString> <QStringList> <QThread> <QTimer> <QUrl> <QUuid>
    <QVariant> <QVariantMap>)
set(VELMORA_PCH_WIDGETS
    <QApplication> <QColor> <QComboBox> <QDialog> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
    <QMessageBox> <QMouseEvent> <QPainter> <QPainterPath> <QPixmap> <QPushButton> <QScrollArea>
    <QShowEvent> <QStackedWidget> <QStyle> <QToolButton> <QVBoxLayout> <QWidget>)
# Qt's test header reads QT_WIDGETS_LIB: programs with and without widgets need a header each.
set(VELMORA_PCH_TESTS
    <gtest/gtest.h> <QElapsedTimer> <QProcess> <QSignalSpy> <QTemporaryDir> <QTest>)

# velmora_precompile(TARGET HEADERS...): TARGET precompiles HEADERS for its own files.
function(velmora_precompile target)
    if(VELMORA_PCH_ENABLED)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# velmora_reuse_pch(TARGET FROM): TARGET's files use FROM's precompiled header. They must be compiled
# with every macro FROM's command line defines, defined alike (GCC otherwise ignores the header, and
# -Winvalid-pch says so); macros of their own are fine where the headers do not read them.
function(velmora_reuse_pch target from)
    if(VELMORA_PCH_ENABLED)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
