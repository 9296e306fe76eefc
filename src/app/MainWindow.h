#pragma once

#include <QMainWindow>

#include <optional>

// The program's main window; holds only its title until the library views land. Its first
// appearance asks the scanner whether the library is empty, as the empty-library page will, which
// creates the scanner and so starts the scan of the library folders.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Known once the window has been shown.
    std::optional<bool> isLibraryEmpty() const { return isLibraryEmpty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<bool> isLibraryEmpty_;
};
