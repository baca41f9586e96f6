#include "reader/box_info.h"

#include <algorithm>
#include <vector>

cellInfoNode::~cellInfoNode() {
  // Unlink iteratively so a long chain cannot exhaust the stack.
  std::unique_ptr<cellInfoNode> rest = std::move(next_);
  while (rest) rest = std::move(rest->next_);
}

cellInfoNode *JDXBoxInfo::setCellInfo(cellInfoNode *node) {
  cellInfoNode *before = current != nullptr ? current : first.get();
  if (!first)
    first.reset(node);
  else
    current->setNext(node);
  current = node;
  return before;
}

cellInfoNode *JDXBoxInfo::getCellInfo(int index) const {
  if (index < 0 || index >= cellCount) return nullptr;
  cellInfoNode *node = first.get();
  for (int k = 0; node != nullptr && k < index; ++k) node = node->next();
  return node;
}

void JDXBoxInfo::deleteCellInfoNode() {
  current = nullptr;
  first.reset();
}

namespace {

int right(const CellLayout &c) { return c.x + c.width; }
int bottom(const CellLayout &c) { return c.y + c.height; }

// Columns: cells ordered by right edge; each new right edge is a new column
// mark, and a cell spans from the column whose right edge is its left edge.
void column_spans(std::vector<CellLayout *> &order) {
  std::stable_sort(order.begin(), order.end(),
                   [](const CellLayout *a, const CellLayout *b) { return right(*a) < right(*b); });
  std::vector<int> mark(order.size());
  int m = 0, k = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (right(*order[i]) > m) {
      m = right(*order[i]);
      ++k;
    }
    mark[i] = k;
  }
  if (!order.empty()) order[0]->colSpan = mark[0];
  for (size_t i = order.size(); i-- > 1;) {
    int span = mark[i];
    for (size_t j = 0; j < i; ++j) {
      if (right(*order[j]) == order[i]->x) {
        span = mark[i] - mark[j];
        break;
      }
    }
    order[i]->colSpan = span;
  }
}

bool shares_bottom(const std::vector<CellLayout *> &order, size_t i) {
  for (size_t j = 0; j < order.size(); ++j)
    if (j != i && bottom(*order[j]) == bottom(*order[i])) return true;
  return false;
}

bool earlier_shares_top(const std::vector<CellLayout *> &order, size_t i) {
  for (size_t j = 0; j < i; ++j)
    if (order[j]->y == order[i]->y) return true;
  return false;
}

// Rows: the same walk over bottom edges; a new bottom edge starts a new row
// when another cell ends there too, or when no earlier cell starts level with
// this one.
void row_spans(std::vector<CellLayout *> &order) {
  std::stable_sort(order.begin(), order.end(),
                   [](const CellLayout *a, const CellLayout *b) { return bottom(*a) < bottom(*b); });
  std::vector<int> mark(order.size());
  int m = 0, k = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    int b = bottom(*order[i]);
    if (b > m) {
      m = b;
      if (shares_bottom(order, i) || !earlier_shares_top(order, i)) ++k;
    }
    mark[i] = k;
  }
  if (!order.empty()) order[0]->rowSpan = mark[0];
  for (size_t i = order.size(); i-- > 1;) {
    int span = mark[i];
    for (size_t j = 0; j < i; ++j) {
      if (bottom(*order[j]) == order[i]->y) {
        span = mark[i] - mark[j];
        break;
      }
    }
    order[i]->rowSpan = span;
  }
}

}  // namespace

void RvComputeSpans(CellLayout *cells, int n) {
  std::vector<CellLayout *> order;
  for (int i = 0; i < n; ++i) order.push_back(&cells[i]);
  column_spans(order);
  row_spans(order);
}
