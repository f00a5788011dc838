/*
 * Keeps texts readable on a small screen: a disabled panel borrows the active text colours, and a
 * label shrinks its font until the wrapped text fits. A new text, a resize and a font set from
 * outside all end in Fit, which starts again from the wanted font, so the text grows back when
 * there is room. A flag tells Fit's own font changes from those of others.
 */
#include "screens/Panels.h"

#include <QEvent>

void KeepTextReadable(QWidget* panel) {
    QPalette p = panel->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    panel->setPalette(p);
}

namespace {
// Below this the terminal's screen no longer shows Cyrillic legibly.
constexpr int kSmallestPixelSize = 8;

int PixelHeight(const QFont& f) {
    return f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
}
} // namespace

TWholeTextLabel::TWholeTextLabel(QWidget* parent) : QLabel(parent), m_wanted(font()) {
    setWordWrap(true);
}

void TWholeTextLabel::setText(const QString& text) {
    QLabel::setText(text);
    Fit();
}

void TWholeTextLabel::clear() {
    QLabel::clear();
    Fit();
}

int TWholeTextLabel::Indent(const QFontMetrics& metrics) const {
    // As QLabel indents its text: by half an "x" inside a frame when no
    // indent is set.
    const int indent = this->indent();
    // With an "x" 8 pixels wide and a margin of 1 the indent is 8 / 2 - 1 = 3.
    if (indent < 0 && frameWidth() > 0)
        return metrics.horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    return qMax(0, indent);
}

int TWholeTextLabel::LinesHeight(int lines) const {
    const QMargins m = contentsMargins();
    const QFontMetrics metrics(m_wanted);
    const Qt::Alignment a = alignment();
    // Vertically centred text has neither flag, so the indent adds nothing to its height.
    const int indent =
        Indent(metrics) * ((a & Qt::AlignTop ? 1 : 0) + (a & Qt::AlignBottom ? 1 : 0));
    return lines * metrics.lineSpacing() + m.top() + m.bottom() + 2 * (margin() + frameWidth()) +
           qMax(0, indent);
}

bool TWholeTextLabel::event(QEvent* e) {
    const bool fontSet = e->type() == QEvent::FontChange && !m_fitting;
    // Without the m_fitting test a size tried by Fit would become the wanted font, and the text
    // could not grow back.
    if (fontSet) m_wanted = font();
    const bool handled = QLabel::event(e);
    if (fontSet || e->type() == QEvent::Resize) Fit();
    return handled;
}

void TWholeTextLabel::Fit() {
    if (m_fitting) return;
    m_fitting = true;
    QFont f = m_wanted;
    setFont(f);
    const auto fits = [this] {
        QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // Where QLabel draws the text: inside its indent.
        if (const int indent = Indent(fontMetrics()); indent > 0) {
            const Qt::Alignment a = alignment();
            if (a & Qt::AlignLeft) room.setLeft(room.left() + indent);
            if (a & Qt::AlignRight) room.setRight(room.right() - indent);
            if (a & Qt::AlignTop) room.setTop(room.top() + indent);
            if (a & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
        }
        const QRect needed =
            fontMetrics().boundingRect(room, int(alignment()) | Qt::TextWordWrap, text());
        return needed.height() <= room.height() && needed.width() <= room.width();
    };
    // From a wanted size of 16 this tries 15, 14 and so on down to 8, and stops there even if the
    // text still does not fit.
    for (int px = PixelHeight(f) - 1; !fits() && px >= kSmallestPixelSize; --px) {
        f.setPixelSize(px);
        setFont(f);
    }
    m_fitting = false;
}
