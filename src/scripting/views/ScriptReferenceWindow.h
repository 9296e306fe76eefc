#pragma once

#include <QTextBrowser>

// The "Script Reference" window: the scripting API, its events and its limits, as shipped with the
// program (the resource `resourcePath`). One is made by the Scripts page and kept. Main thread.
class ScriptReferenceWindow : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr const char* title = "Script Reference";
    static constexpr const char* resourcePath = ":/scripting/ScriptReference.html";

    explicit ScriptReferenceWindow(QWidget* parent = nullptr);

    // Shows the window, or raises it where the user left it.
    void present();
};
