#include "screens/Grid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QSqlQueryModel>

namespace {
// Digits typed on a grid are commands of its screen, not a search that would
// move the current row.
class TGrid : public QTableView {
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString&) override {}
};
// The row indicator: a narrow column that marks the current row. It shows
// no row numbers: they would not fit it, and after a deletion they would
// disagree with the document's own line numbers.
class TRowIndicator : public QHeaderView {
public:
    explicit TRowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_Header, &opt, p, this);
        if (!selectionModel() || selectionModel()->currentIndex().row() != logicalIndex) return;
        // A small triangle pointing at the row.
        const int h = qMin(rect.height(), rect.width()) / 2;
        const QPoint c = rect.center();
        QPolygon arrow;
        arrow << QPoint(c.x() - h / 2, c.y() - h) << QPoint(c.x() - h / 2, c.y() + h)
              << QPoint(c.x() + h / 2 + 1, c.y());
        p->save();
        p->setClipRect(rect); // the style leaves the section clipped away
        p->setPen(Qt::NoPen);
        p->setBrush(palette().color(QPalette::Active, QPalette::WindowText));
        p->drawPolygon(arrow);
        p->restore();
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& old) override {
        QHeaderView::currentChanged(current, old);
        viewport()->update();
    }
};

} // namespace

QTableView* MakeGrid(QWidget* parent, QAbstractItemModel* model, int rowHeight, bool rowIndicator) {
    auto* gr = new TGrid(parent);
    gr->setObjectName(QStringLiteral("gr"));
    if (rowIndicator) gr->setVerticalHeader(new TRowIndicator(gr));
    gr->setModel(model);
    gr->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr->setSelectionMode(QAbstractItemView::SingleSelection);
    gr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gr->verticalHeader()->setDefaultSectionSize(rowHeight);
    gr->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (rowIndicator)
        gr->verticalHeader()->setFixedWidth(11);
    else
        gr->verticalHeader()->hide();
    // The visible column fills what the scroll bar leaves, so nothing is cut unseen.
    gr->horizontalHeader()->setStretchLastSection(true);
    gr->setFocusPolicy(Qt::StrongFocus);
    return gr;
}

bool LocateRow(QTableView* grid, QSqlQueryModel* model, int visibleColumn,
               const std::function<bool(int row)>& matches) {
    for (int row = 0;; ++row) {
        if (row >= model->rowCount()) {
            // The model reads a level in portions; fetch the next one.
            if (!model->canFetchMore()) return false;
            model->fetchMore();
            if (row >= model->rowCount()) return false;
        }
        if (matches(row)) {
            grid->selectRow(row);
            grid->scrollTo(model->index(row, visibleColumn));
            return true;
        }
    }
}

int NumberColumnWidth(const QTableView* grid, int highest) {
    const QFontMetrics cell(grid->font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = qMax(digit, cell.horizontalAdvance(QLatin1Char(c)));
    // The cell's text keeps a margin on each side, and the grid line one pixel.
    const int margin =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    const int numbers = int(QString::number(qMax(1, highest)).size()) * digit + margin;
    const QHeaderView* header = grid->horizontalHeader();
    const int title = QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("№")) +
                      2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                      2;
    return qMax(numbers, title);
}

namespace {
class TDoubleClickFilter : public QObject {
public:
    TDoubleClickFilter(QObject* parent, std::function<void()> act)
        : QObject(parent), m_act(std::move(act)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        m_act();
        return true;
    }

private:
    std::function<void()> m_act;
};
} // namespace

void OnDoubleClick(QTableView* grid, std::function<void()> act) {
    grid->viewport()->installEventFilter(new TDoubleClickFilter(grid, std::move(act)));
}
