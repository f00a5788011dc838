#pragma once

#include "screens/Screen.h"

#include <QDateTime>
#include <functional>

// Why a code scanned over a document's lines is not used.
inline const char* const kScanAddLine = "Для новой строки нажмите Insert или 1";

class QLineEdit;
class TLineEntryScreen;
class QTableView;
class TLinesModel;
struct TLinesSql;

// What every document screen does the same way: a grid of the document's
// lines (from DocsStr) under a header row (DocsHead), the grid's keys, the
// line entry's run for adding and changing a line, and the deletion of a line.
// Each change is written at once as one unit; a refused one is reported and
// leaves the screen as it was. The lines query starts with the line number,
// the goods code and the goods name.
class TDocScreenBase : public TScreen {
    Q_OBJECT
public:
    ~TDocScreenBase() override;

    int IdDoc() const { return m_idDoc; }
    int DocType() const { return m_docType; }
    int MaxNumStr() const { return m_maxNumStr; }

    // A new line (Insert, digit 1 on the grid, Enter on an empty grid).
    virtual void btInsClick() = 0;
    // The current line (Enter on the grid).
    virtual void EditStr() = 0;
    // Asks, then deletes the current line (digit 2 on the grid).
    void btDeleteClick();
    // Saves the header and leaves (OK, Escape).
    virtual void btOKClick() = 0;
    // Enter or a double click on the grid: a new line on an empty grid,
    // otherwise the current line.
    void grDblClick();

    // The first columns of every lines query.
    enum { colLineNumber = 0, colLineGoods = 1, colLineName = 2 };

protected:
    TDocScreenBase(TSession& session, QWidget* parent, int idDoc, int docType);

    // Kind, date and comment of document m_idDoc from its header row; the
    // comment goes to `comment` whole, even when longer than typed ones may
    // be. Gives the header's IdObj1 (the supplier of a receipt).
    int LoadHead(QLineEdit* comment);
    // The highest line number the document has had written.
    void LoadMaxNumStr();
    // Inserts the header row of a new document of m_docType dated m_docDate;
    // the database gives its number. False when refused (the operator was told).
    bool InsertHead();
    // Removes the header row (a document left without lines).
    void WriteHeadDeletion();
    // Removes line `numStr` of the document.
    void WriteLineDeletion(int numStr);

    // The lines model of the grid, with `columns` columns; a page of lines
    // that cannot be read is reported.
    TLinesModel* MakeLinesModel(int columns);
    // Opens the lines (`sql`, `postKod` for the receipt's supplier) in the
    // grid and makes the line `numStr` current (the first row when it is 0 or
    // not there).
    void ShowLines(const TLinesSql& sql, int postKod, int numStr);
    // Makes the line `numStr` current, scrolled into view (the first row when
    // it is 0 or not there), and shows its details.
    void SelectLine(int numStr);
    virtual void RefreshStr(int numStr) = 0;
    // The grid after line `numStr` was deleted: its row goes, the first row
    // becomes the current one.
    virtual void LineDeleted(int numStr);
    // Which columns the grid shows, and how.
    virtual void ShapeColumns() = 0;
    // Shows the current line's details below the grid.
    virtual void dsGrDataChange() = 0;
    // The grid's current row changed: the details follow, at the slot's edge.
    void CurrentLineChanged();

    // Shows the line entry `entry` until it is cancelled. Each line it
    // accepts is written by `write` as one unit while the entry stays up;
    // then `saved` runs and tells whether the entry stays for another line. A
    // refused line is reported, and the entry stays with it as entered
    // (TLineEntryScreen::LineRefused).
    void EnterLines(TLineEntryScreen* entry, const std::function<void()>& write,
                    const std::function<bool()>& saved);
    // Asks for and deletes the line of grid row `row`.
    virtual void DeleteRow(int row);
    // Written with the deletion of the line of grid row `row`, before it.
    virtual void LineDeleting(int /*row*/) {}

    // The key hooks. A scanned code; Enter off the grid (true when taken);
    // whether Left/Right leave the focused control for the previous/next one;
    // any other key.
    void CodeScanned(const QString& code) override;
    virtual bool FieldEnter(QWidget* focused) = 0;
    virtual bool ArrowLeaves(QWidget* /*focused*/, bool /*forward*/) const { return true; }
    virtual void OtherKey(int& /*key*/, QWidget* /*focused*/) {}
    // A digit other than 1 and 2 typed on the grid.
    virtual void OtherDigit(int /*digit*/) {}

    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // Home/End, PgUp/PgDn on the grid: the first or last line, a screen up or down.
    bool MoveOnGrid(int key);
    void Scaner_TimerTimer() override;
    void reject() override; // Escape saves and leaves, as OK does

    QVariant Field(int row, int column) const;
    int CurrentRow() const;

    int m_idDoc = 0;
    int m_docType = 0;
    QDateTime m_docDate;
    int m_maxNumStr = 0;
    TLinesModel* qGr = nullptr;

    // The screen's controls; each has the object name of its member.
    QTableView* gr = nullptr;

private:
    bool m_readFailureShown = false;
};
