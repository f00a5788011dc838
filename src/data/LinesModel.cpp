#include "data/LinesModel.h"

#include "core/Errors.h"
#include "data/CachedQuery.h"
#include "data/DbUnit.h"

#include <algorithm>

namespace {
// Rows read at a time, and pages kept: a screen shows under 20 rows.
constexpr int kPageRows = 64;
constexpr size_t kPagesKept = 4;
} // namespace

TLinesModel::TLinesModel(TDBUnit& db, int columnCount, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_columns(columnCount), m_headers(columnCount),
      m_alignments(columnCount) {}

void TLinesModel::Open(const TLinesSql& sql, int idDoc, int postKod) {
    beginResetModel();
    m_sql = sql;
    m_idDoc = idDoc;
    m_postKod = postKod;
    m_lines.clear();
    m_wholeRows = 0;
    m_pages.clear();
    try {
        if (IsSummary()) {
            ReadWhole();
        } else {
            TCachedQuery q(m_db, m_sql.Keys);
            q.Bind(1, m_idDoc);
            q.Bind(2, m_postKod);
            while (q.Next())
                m_lines.push_back(q.Int(0));
            if (!q.Failed().isEmpty()) throw ELotbookError(q.FailureReason(), q.Failed());
        }
    } catch (...) {
        m_lines.clear();
        m_wholeRows = 0;
        m_pages.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void TLinesModel::Close() {
    beginResetModel();
    m_sql = {};
    m_lines.clear();
    m_wholeRows = 0;
    m_pages.clear();
    endResetModel();
}

void TLinesModel::ReadWhole() {
    TPage page;
    TCachedQuery q(m_db, m_sql.Rows);
    q.Bind(1, m_idDoc);
    q.Bind(2, m_postKod);
    while (q.Next()) {
        for (int c = 0; c < m_columns; ++c)
            page.Values.push_back(q.Value(c));
        ++m_wholeRows;
    }
    if (!q.Failed().isEmpty()) throw ELotbookError(q.FailureReason(), q.Failed());
    m_pages.push_back(std::move(page));
}

void TLinesModel::Forget() {
    if (!IsSummary()) m_pages.clear();
}

void TLinesModel::LineAdded(int numStr) {
    // Numbers only grow; one that does not comes after a change the model
    // did not see, and the lines are read again.
    if (IsSummary() || (!m_lines.empty() && numStr <= m_lines.back())) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.push_back(numStr);
    Forget();
    endInsertRows();
}

void TLinesModel::LineRemoved(int numStr) {
    if (IsSummary()) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    const int row = RowOfLine(numStr);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_lines.erase(m_lines.begin() + row);
    Forget();
    endRemoveRows();
}

void TLinesModel::LinesChanged() {
    if (IsSummary()) {
        Open(m_sql, m_idDoc, m_postKod);
        return;
    }
    Forget();
    if (!m_lines.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1));
}

int TLinesModel::RowOfLine(int numStr) const {
    if (IsSummary()) {
        // The row whose first column (the highest line it stands for) is `numStr`.
        for (int row = 0; row < m_wholeRows; ++row)
            if (data(index(row, 0)).toInt() == numStr) return row;
        return -1;
    }
    const auto at = std::lower_bound(m_lines.begin(), m_lines.end(), numStr);
    return at != m_lines.end() && *at == numStr ? int(at - m_lines.begin()) : -1;
}

void TLinesModel::SetHeader(int column, const QString& title) {
    m_headers[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TLinesModel::SetAlignment(int column, Qt::Alignment alignment) {
    m_alignments[column] = QVariant::fromValue(alignment);
}

int TLinesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return IsSummary() ? m_wholeRows : int(m_lines.size());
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
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns) return {};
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
    try {
        ReadPage(page, std::min(kPageRows, int(m_lines.size()) - first));
    } catch (const ELotbookError& e) {
        if (m_readFailure) m_readFailure(e);
        return nullptr;
    }
    if (m_pages.size() >= kPagesKept) m_pages.pop_back();
    m_pages.insert(m_pages.begin(), std::move(page));
    return &m_pages.front();
}

void TLinesModel::ReadPage(TPage& page, int count) const {
    page.Values.assign(size_t(count) * size_t(m_columns), QVariant());
    TCachedQuery q(m_db, m_sql.Rows);
    q.Bind(1, m_idDoc);
    q.Bind(2, m_postKod);
    q.Bind(3, m_lines[size_t(page.First)]);
    q.Bind(4, m_lines[size_t(page.First + count - 1)]);
    // The rows come in the lines' order; a line that is gone leaves its row empty.
    int row = page.First;
    const int end = page.First + count;
    while (row < end && q.Next()) {
        const int numStr = q.Int(0);
        while (row < end && m_lines[size_t(row)] < numStr)
            ++row;
        if (row == end || m_lines[size_t(row)] != numStr) continue;
        for (int c = 0; c < m_columns; ++c)
            page.Values[size_t(row - page.First) * size_t(m_columns) + size_t(c)] = q.Value(c);
        ++row;
    }
    if (!q.Failed().isEmpty()) throw ELotbookError(q.FailureReason(), q.Failed());
}
