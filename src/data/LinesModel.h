#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class ELotbookError;
class TDBUnit;

// The statements a lines model reads a document with. Each takes the
// document as ?1 and may take the receipt's supplier as ?2.
struct TLinesSql {
    // The document's line count. Null for a summary, whose rows Forward
    // reads whole (with ?1 and ?2 only).
    const char* Count = nullptr;
    // The count of its lines below ?3.
    const char* CountBefore = nullptr;
    // At most ?4 rows whose line number (column 0) is above ?3, in ascending
    // order, the first ?5 of them left out.
    const char* Forward = nullptr;
    // The same below ?3, in descending order.
    const char* Backward = nullptr;
};

// A document's lines as a table model that the grid reads row by row. It
// holds the line count (counted once a view or a new line needs it) and the
// pages of rows a view asked for last, and
// reads a page from the nearest row it knows (a page kept, the first or the
// last line), so that opening a document, saving, editing or deleting a line
// and showing the lines around it read a page, whatever the document's
// length: a 20,000-line inventory opens and takes a scan as fast as an empty
// one. A summary (no Count) is read whole when opened, and again when it
// changes.
//
// Statements are the database unit's kept ones (TCachedQuery), reset after
// each read, so that no read stays open between the screen's writes.
class TLinesModel : public QAbstractTableModel {
public:
    TLinesModel(TDBUnit& db, int columnCount, QObject* parent = nullptr);

    // Shows the lines of `idDoc` as `sql` reads them (`postKod` for its
    // supplier). Throws ELotbookError when the database refuses; the model is
    // then empty.
    void Open(const TLinesSql& sql, int idDoc, int postKod = 0);
    // Empties the model (the screen is left).
    void Close();

    // Line `numStr`, the highest so far, was stored: a row at the end.
    void LineAdded(int numStr);
    // Line `numStr` was deleted: its row goes.
    void LineRemoved(int numStr);
    // What the rows show may have changed (a line edited, a quantity added,
    // an order's figures): the rows are read again as they are shown.
    void LinesChanged();

    // The row of line `numStr`, -1 when none; in a summary the row whose first
    // column is `numStr`. Reads the database unless the line is on a page kept
    // or is the last one.
    int RowOfLine(int numStr) const;
    bool IsSummary() const { return m_sql.Count == nullptr; }

    void SetHeader(int column, const QString& title);
    void SetAlignment(int column, Qt::Alignment alignment);
    // Told, once per failure, when rows could not be read for a view (the
    // rows then show empty).
    void SetReadFailure(std::function<void(const ELotbookError&)> told) {
        m_readFailure = std::move(told);
    }

    // The lines are counted only when a view reaches the end of those read
    // so far (as Qt's views fetch more rows), a line is added, or FetchAll.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void FetchAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Rows [First, First + Rows) as read, column after column.
    struct TPage {
        int First = 0;
        int Rows = 0;
        std::vector<QVariant> Values;
        int Line(int row, int columns) const {
            return Values[size_t(row - First) * size_t(columns)].toInt();
        }
    };
    const TPage* PageOf(int row) const;
    // Reads `page` (its First and Rows set); gives how many rows came.
    int ReadPage(TPage& page) const;
    // Adds the row of line `numStr` to the end of `page`, read after the
    // page's last line; false when it is not the line that comes next.
    bool ReadAfter(TPage& page, int numStr) const;
    void ReadWhole();
    void Forget(int fromRow = 0);
    // The row of line `numStr` among the pages kept, -1 when not there.
    int KeptRowOf(int numStr) const;

    TDBUnit& m_db;
    const int m_columns;
    TLinesSql m_sql;
    int m_idDoc = 0;
    int m_postKod = 0;
    int m_rows = 0;
    bool m_counted = true;              // m_rows is every line, not the first ones read
    mutable std::vector<TPage> m_pages; // the most recently read first
    QList<QString> m_headers;
    QList<QVariant> m_alignments;
    std::function<void(const ELotbookError&)> m_readFailure;
};
