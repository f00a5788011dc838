#include "data/LinesModel.h"

#include "core/Errors.h"
#include "data/CachedQuery.h"
#include "data/DbUnit.h"

#include <algorithm>
#include <limits>

namespace {
// Rows read at a time, and pages kept: a screen shows under 20 rows, and a
// figure column's width is taken from 64 rows around them.
constexpr int kPageRows = 32;
constexpr size_t kPagesKept = 6;
// Line numbers below and above every line, for a read from the first or the last.
constexpr qint64 kBeforeFirst = std::numeric_limits<qint64>::min();
constexpr qint64 kAfterLast = std::numeric_limits<qint64>::max();
} // namespace

TLinesModel::TLinesModel(TDBUnit& db, int columnCount, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_columns(columnCount), m_headers(columnCount),
      m_alignments(columnCount) {}

void TLinesModel::Open(const TLinesSql& sql, int idDoc, int postKod) {
    beginResetModel();
    m_sql = sql;
    m_idDoc = idDoc;
    m_postKod = postKod;
    m_rows = 0;
    m_counted = true;
    m_pages.clear();
    try {
        if (IsSummary()) {
            ReadWhole();
        } else {
            // The first page shows at once; the rest is counted when a view
            // reaches its end (fetchMore) or a line is added.
            m_counted = false;
            TPage first;
            first.Rows = kPageRows;
            first.Rows = ReadPage(first);
            first.Values.resize(size_t(first.Rows) * size_t(m_columns));
            m_rows = first.Rows;
            m_counted = first.Rows < kPageRows;
            if (first.Rows > 0) m_pages.push_back(std::move(first));
        }
    } catch (...) {
        m_rows = 0;
        m_counted = true;
        m_pages.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

bool TLinesModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_counted;
}

void TLinesModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_counted) return;
    int total = m_rows;
    try {
        TCachedQuery q(m_db, m_sql.Count);
        q.Bind(1, m_idDoc);
        q.Bind(2, m_postKod);
        total = q.Next() ? q.Int(0) : 0;
    } catch (const ELotbookError& e) {
        if (m_readFailure) m_readFailure(e);
        return;
    }
    m_counted = true;
    if (total > m_rows) {
        beginInsertRows({}, m_rows, total - 1);
        m_rows = total;
        endInsertRows();
    } else if (total < m_rows) {
        // Lines went that the model did not see go.
        beginResetModel();
        m_rows = total;
        m_pages.clear();
        endResetModel();
    }
}

void TLinesModel::FetchAll() {
    if (canFetchMore({})) fetchMore({});
}

void TLinesModel::Close() {
    beginResetModel();
    m_sql = {};
    m_rows = 0;
    m_counted = true;
    m_pages.clear();
    endResetModel();
}

void TLinesModel::ReadWhole() {
    TPage page;
    TCachedQuery q(m_db, m_sql.Forward);
    q.Bind(1, m_idDoc);
    q.Bind(2, m_postKod);
    while (q.Next()) {
        for (int c = 0; c < m_columns; ++c)
            page.Values.push_back(q.Value(c));
        ++page.Rows;
    }
    if (!q.Failed().isEmpty()) throw ELotbookError(q.FailureReason(), q.Failed());
    m_rows = page.Rows;
    m_pages.push_back(std::move(page));
}

void TLinesModel::Forget(int fromRow) {
    if (IsSummary()) return;
    // A page reaching `fromRow`, or that would reach it once it grows, goes.
    std::erase_if(m_pages, [fromRow](const TPage& p) { return p.First + kPageRows > fromRow; });
}

void TLinesModel::LineAdded(int numStr) {
    if (IsSummary()) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    // The new row goes after every line.
    FetchAll();
    const int row = m_rows;
    beginInsertRows({}, row, row);
    ++m_rows;
    // The page the new row belongs to grows by that row alone, read after
    // the page's last line; any other page ends before it.
    for (auto at = m_pages.begin(); at != m_pages.end(); ++at) {
        if (at->First + kPageRows <= row) continue;
        if (at->First + at->Rows != row || at->Rows == 0 || !ReadAfter(*at, numStr))
            m_pages.erase(at);
        break;
    }
    endInsertRows();
}

bool TLinesModel::ReadAfter(TPage& page, int numStr) const {
    try {
        TCachedQuery q(m_db, m_sql.Forward);
        q.Bind(1, m_idDoc);
        q.Bind(2, m_postKod);
        q.Bind(3, qint64(page.Line(page.First + page.Rows - 1, m_columns)));
        q.Bind(4, 1);
        q.Bind(5, 0);
        if (!q.Next() || q.Int(0) != numStr) return false;
        for (int c = 0; c < m_columns; ++c)
            page.Values.push_back(q.Value(c));
        ++page.Rows;
        return true;
    } catch (const ELotbookError&) {
        // The page goes, and is read again when shown (and told then).
        return false;
    }
}

void TLinesModel::LineRemoved(int numStr) {
    if (IsSummary()) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    // The deleted line is on a page the grid showed; else the lines are read again.
    const int row = KeptRowOf(numStr);
    if (row < 0) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    beginRemoveRows({}, row, row);
    --m_rows;
    Forget(row);
    endRemoveRows();
}

void TLinesModel::LinesChanged() {
    if (IsSummary()) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    m_pages.clear();
    if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int TLinesModel::KeptRowOf(int numStr) const {
    for (const TPage& p : m_pages)
        for (int row = p.First; row < p.First + p.Rows; ++row)
            if (p.Line(row, m_columns) == numStr) return row;
    return -1;
}

int TLinesModel::RowOfLine(int numStr) const {
    if (IsSummary()) {
        // The row whose first column (the highest line it stands for) is `numStr`.
        for (int row = 0; row < m_rows; ++row)
            if (data(index(row, 0)).toInt() == numStr) return row;
        return -1;
    }
    if (m_rows == 0) return -1;
    if (const int kept = KeptRowOf(numStr); kept >= 0) return kept;
    const_cast<TLinesModel*>(this)->FetchAll();
    // The last line, which a saved line becomes, is read with its page.
    const TPage* last = PageOf(m_rows - 1);
    if (!last) return -1;
    const int lastLine = last->Line(m_rows - 1, m_columns);
    if (numStr == lastLine) return m_rows - 1;
    if (numStr > lastLine) return -1;
    int row = -1;
    try {
        TCachedQuery q(m_db, m_sql.CountBefore);
        q.Bind(1, m_idDoc);
        q.Bind(2, m_postKod);
        q.Bind(3, qint64(numStr));
        row = q.Next() ? q.Int(0) : -1;
    } catch (const ELotbookError& e) {
        if (m_readFailure) m_readFailure(e);
        return -1;
    }
    // The count of lines below it is its row, if it is there.
    const TPage* page = row >= 0 && row < m_rows ? PageOf(row) : nullptr;
    return page && page->Line(row, m_columns) == numStr ? row : -1;
}

void TLinesModel::SetHeader(int column, const QString& title) {
    m_headers[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TLinesModel::SetAlignment(int column, Qt::Alignment alignment) {
    m_alignments[column] = QVariant::fromValue(alignment);
}

int TLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant TLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns &&
        role == Qt::DisplayRole && !m_headers[section].isNull())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant TLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns) return {};
    if (role == Qt::TextAlignmentRole) return m_alignments[index.column()];
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const TPage* page = PageOf(index.row());
    if (!page) return {};
    const size_t at =
        size_t(index.row() - page->First) * size_t(m_columns) + size_t(index.column());
    return at < page->Values.size() ? page->Values[at] : QVariant();
}

const TLinesModel::TPage* TLinesModel::PageOf(int row) const {
    if (IsSummary()) return m_pages.empty() ? nullptr : &m_pages.front();
    const int first = row / kPageRows * kPageRows;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].First != first) continue;
        if (i > 0)
            std::rotate(m_pages.begin(), m_pages.begin() + long(i), m_pages.begin() + long(i) + 1);
        return &m_pages.front();
    }
    TPage page;
    page.First = first;
    page.Rows = std::min(kPageRows, m_rows - first);
    try {
        ReadPage(page);
    } catch (const ELotbookError& e) {
        if (m_readFailure) m_readFailure(e);
        return nullptr;
    }
    if (m_pages.size() >= kPagesKept) m_pages.pop_back();
    m_pages.insert(m_pages.begin(), std::move(page));
    return &m_pages.front();
}

int TLinesModel::ReadPage(TPage& page) const {
    const int last = page.First + page.Rows - 1;
    // The nearest rows known on either side: a kept page's edge, or the
    // document's ends (its last line once the lines are counted).
    int below = -1, above = m_counted ? m_rows : std::numeric_limits<int>::max();
    qint64 belowLine = kBeforeFirst, aboveLine = kAfterLast;
    for (const TPage& p : m_pages) {
        const int pLast = p.First + p.Rows - 1;
        if (p.Rows > 0 && pLast < page.First && pLast > below) {
            below = pLast;
            belowLine = p.Line(pLast, m_columns);
        }
        if (p.Rows > 0 && p.First > last && p.First < above) {
            above = p.First;
            aboveLine = p.Line(p.First, m_columns);
        }
    }
    const bool forward = page.First - below <= above - last;
    TCachedQuery q(m_db, forward ? m_sql.Forward : m_sql.Backward);
    q.Bind(1, m_idDoc);
    q.Bind(2, m_postKod);
    q.Bind(3, forward ? belowLine : aboveLine);
    q.Bind(4, page.Rows);
    q.Bind(5, forward ? page.First - below - 1 : above - last - 1);
    // A row the database no longer gives (changed under the model) stays empty.
    page.Values.assign(size_t(page.Rows) * size_t(m_columns), QVariant());
    int n = 0;
    for (; n < page.Rows && q.Next(); ++n) {
        const int row = forward ? page.First + n : last - n;
        for (int c = 0; c < m_columns; ++c)
            page.Values[size_t(row - page.First) * size_t(m_columns) + size_t(c)] = q.Value(c);
    }
    if (!q.Failed().isEmpty()) throw ELotbookError(q.FailureReason(), q.Failed());
    return n;
}
