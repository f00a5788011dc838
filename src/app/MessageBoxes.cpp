#include "app/MessageBoxes.h"

#include "app/Application.h"
#include "app/KeyClient.h"
#include "app/KeyDelivery.h"
#include "core/Messages.h"
#include "core/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Room left beside a message box for its window border.
constexpr int kBorderRoom = 8;

QWidget* Owner() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

// The font size of the screen a message belongs to: its owner's, else the
// topmost screen's, else the run's.
int FontSizeFor(QWidget* owner) {
    TKeyClient* screen = nullptr;
    for (QWidget* w = owner; w && !screen; w = w->parentWidget())
        screen = KeyClientOf(w);
    if (!screen)
        if (QWidget* top = TopKeyClient()) screen = KeyClientOf(top);
    int size = screen ? screen->FontSize() : 0;
    if (size <= 0)
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
            size = app->FontSize();
    return size > 0 ? size : kDefaultFontSize;
}

QScreen* ScreenOf(const QWidget* owner) {
    if (owner && owner->screen()) return owner->screen();
    return QGuiApplication::primaryScreen();
}

// A message box as wide as its text needs and at most as wide as its screen:
// longer lines wrap. Qt sizes a box from its label's minimum width and wraps
// only what is wider than half the screen, at half the screen's width; a
// label as wide as the text can be on this screen makes it wrap at the
// screen's width instead and keep shorter lines whole.
class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, QString(), text, buttons, owner) {
        QScreen* screen = ScreenOf(owner);
        if (screen) setScreen(screen);
        // The screens' font size, also on the buttons.
        QFont f = font();
        f.setPointSize(FontSizeFor(owner));
        setFont(f);
        // Russian captions whatever Qt's translations hold.
        if (QAbstractButton* b = button(Yes)) b->setText(QStringLiteral("Да"));
        if (QAbstractButton* b = button(No)) b->setText(QStringLiteral("Нет"));
        if (QAbstractButton* b = button(Ok)) b->setText(QStringLiteral("OK"));
        FitWidth(screen ? screen->availableGeometry().width() : 240);
        FitHeight(screen ? screen->availableGeometry().height() : 320);
    }

protected:
    // Up and Down (and the page keys) scroll a text that is taller than the screen.
    void keyPressEvent(QKeyEvent* event) override {
        if (m_scroll) {
            QScrollBar* bar = m_scroll->verticalScrollBar();
            switch (event->key()) {
            case Qt::Key_Up:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return;
            case Qt::Key_Down:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                return;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return;
            default:
                break;
            }
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    // A text taller than the screen scrolls inside the box, its buttons
    // staying in view.
    void FitHeight(int screenHeight) {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout()) return;
        label->setWordWrap(true);
        const int labelWidth = qMax(label->minimumWidth(), label->minimumSizeHint().width());
        const int textHeight = label->heightForWidth(labelWidth);
        const int besideText =
            layout()->totalMinimumSize().height() - label->minimumSizeHint().height();
        const int room = screenHeight - 2 * kBorderRoom - besideText;
        if (textHeight <= room) return;
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("qt_msgbox_scroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        // The label's old place in the layout is handed back to be freed.
        delete layout()->replaceWidget(label, m_scroll);
        m_scroll->setWidget(label);
        const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
        label->setMinimumWidth(qMax(1, labelWidth - bar));
        m_scroll->setFixedSize(labelWidth, qMax(label->fontMetrics().lineSpacing(), room));
    }

    QScrollArea* m_scroll = nullptr;
    void FitWidth(int screenWidth) {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout()) return;
        label->setMinimumWidth(0);
        label->setWordWrap(false);
        const int whole = label->minimumSizeHint().width();
        const int besideLabel = layout()->totalMinimumSize().width() - whole;
        const int widest = screenWidth - 2 * kBorderRoom - besideLabel;
        label->setMinimumWidth(qMax(1, qMin(whole, widest)));
    }
};

// The message boxes of the terminal.
class TMessageBoxes : public IMessageResponder {
public:
    void Message(const QString& text) override {
        TMessageBox box(QMessageBox::NoIcon, text, QMessageBox::Ok, Owner());
        box.exec();
    }

    bool YesNo(const QString& text) override {
        TMessageBox box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, Owner());
        // The terminal's message boxes default to their first button: Enter (and
        // its 214) answers Yes, Escape (and its 213) No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    bool Password(const QString& caption, const QString& prompt, QString& value) override {
        QInputDialog dialog(Owner());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Отмена"));
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue();
        return true;
    }
};

} // namespace

void InstallMessageBoxes() {
    static TMessageBoxes boxes;
    SetMessageBoxes(&boxes);
}
