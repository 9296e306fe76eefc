#pragma once

#include <QMainWindow>

// The program's main window; holds only its title until the library views land.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
