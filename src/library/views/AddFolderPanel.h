#pragma once

#include <QFileDialog>

#include <functional>

// The panel that picks music folders: folders only, several at once, with the scanner's prompt and
// message. It opens without blocking and deletes itself when closed; `chosen` gets the folders of a
// confirmed panel, a cancelled one calls nothing.
class AddFolderPanel : public QFileDialog {
    Q_OBJECT
public:
    using Chosen = std::function<void(const QStringList& folders)>;

    AddFolderPanel(Chosen chosen, QWidget* parent = nullptr);

    // Makes a panel and opens it; returns at once.
    static AddFolderPanel* openPanel(Chosen chosen, QWidget* parent = nullptr);
    // Where the panel opens: the user's music folder when it exists, else the home folder.
    static QString startFolder();

protected:
    // The file dialog keeps only the first of several folders; all of them are wanted here.
    void accept() override;

private:
    Chosen chosen_;
};
