#pragma once

#include <QWidget>

// A page that offers a field for the window's toolbar (before the window's search field) while it
// is the page on top. The field stays the page's: the window shows and hides it, and the page
// deletes it when the page goes.
class ToolbarFieldOwner {
public:
    virtual ~ToolbarFieldOwner() = default;
    virtual QWidget* toolbarField() const = 0;

    // The field `page` offers; null for a page that offers none.
    static QWidget* fieldOf(QWidget* page) {
        const auto* owner = dynamic_cast<const ToolbarFieldOwner*>(page);
        return owner ? owner->toolbarField() : nullptr;
    }
};
