#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class ELotbookError;
class TDBUnit;

// The statements a lines model reads a document with. Both take the document
// as ?1 and may take the receipt's supplier as ?2.
struct TLinesSql {
    // The document's line numbers in the grid's order (ascending), one
    // column. Null for a summary whose rows are read whole (Rows then takes
    // only ?1 and ?2).
    const char* Keys = nullptr;
    // The rows whose line number (column 0) lies between ?3 and ?4, in the
    // same order.
    const char* Rows = nullptr;
};

// A document's lines as a table model that the grid reads row by row. It
// keeps only the line numbers in memory and reads the rows a view asks for a
// page at a time, so that a line saved, edited or deleted changes one row
// and nothing reads the whole document again: a 20,000-line inventory takes
// a scan as fast as an empty one. A summary (Keys null) is read whole when
// opened, and again when it changes.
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
    // column is `numStr`.
    int RowOfLine(int numStr) const;
    bool IsSummary() const { return m_sql.Keys == nullptr; }

    void SetHeader(int column, const QString& title);
    void SetAlignment(int column, Qt::Alignment alignment);
    // Told, once per failure, when rows could not be read for a view (the
    // rows then show empty).
    void SetReadFailure(std::function<void(const ELotbookError&)> told) {
        m_readFailure = std::move(told);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Rows [First, First + count) as read, column after column.
    struct TPage {
        int First = 0;
        std::vector<QVariant> Values;
    };
    const TPage* PageOf(int row) const;
    void ReadPage(TPage& page, int count) const;
    void ReadWhole();
    void Forget();

    TDBUnit& m_db;
    const int m_columns;
    TLinesSql m_sql;
    int m_idDoc = 0;
    int m_postKod = 0;
    std::vector<int> m_lines;           // line numbers by row (lines read row by row)
    int m_wholeRows = 0;                // the row count of a summary
    mutable std::vector<TPage> m_pages; // the most recently read first
    QList<QString> m_headers;
    QList<QVariant> m_alignments;
    std::function<void(const ELotbookError&)> m_readFailure;
};
