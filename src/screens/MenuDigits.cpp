/*
 * Installs an event filter on a menu that turns a digit key press into the trigger of the item at
 * that position. The filter is a child of the menu it watches, so it is deleted with it, and it
 * gathers the usable items afresh when a key arrives instead of keeping the list from
 * installation.
 */
#include "screens/MenuDigits.h"

#include "platform/KeyCodes.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace {

class TMenuDigits : public QObject {
public:
    explicit TMenuDigits(QMenu* menu) : QObject(menu), m_menu(menu) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_menu || event->type() != QEvent::KeyPress) return false;
        const int digit = DigitOfKey(WinKeyCode(static_cast<QKeyEvent*>(event)));
        const QList<QAction*> items = Items();
        if (digit < 1 || digit > items.size()) return false;
        QAction* item = items[digit - 1];
        // The menu is closed first, so what the item starts does not run beneath an open popup.
        m_menu->close();
        item->trigger();
        return true;
    }

    // The items that can be chosen, separators left out.
    QList<QAction*> Items() const {
        QList<QAction*> items;
        for (QAction* a : m_menu->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled()) items << a;
        return items;
    }

private:
    QMenu* m_menu;
};

} // namespace

void ChooseByDigits(QMenu* menu) {
    auto* digits = new TMenuDigits(menu);
    const QList<QAction*> items = digits->Items();
    for (int i = 0; i < items.size() && i < 9; ++i) {
        // Shown beside the item; the filter acts on the key, not the shortcut.
        items[i]->setShortcut(QKeySequence(Qt::Key_1 + i));
        items[i]->setShortcutContext(Qt::WidgetShortcut);
    }
    menu->installEventFilter(digits);
}
