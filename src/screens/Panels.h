#pragma once

#include <QFontMetrics>
#include <QLabel>

// A panel that takes no input (disabled) but shows its values in the same
// black as an enabled one: disabled only in behaviour.
void KeepTextReadable(QWidget* panel);

// A word-wrapped label that always shows its whole text: when the text needs
// more lines than the label has room for, the font is made smaller (down to
// a floor that stays legible on the terminal). The font set from outside
// (configured size, bold, pixel height) stays the one tried first.
class TWholeTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWholeTextLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    void clear();
    // The height that `lines` lines of the label's own font take, frame included.
    int LinesHeight(int lines) const;

protected:
    bool event(QEvent* e) override;

private:
    void Fit();
    // The indent QLabel gives the text on its aligned sides, at `metrics`.
    int Indent(const QFontMetrics& metrics) const;

    QFont m_wanted;
    bool m_fitting = false;
};
