#include "reader/box_info.h"

#include <algorithm>
#include <unordered_map>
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
int left(const CellLayout &c) { return c.x; }
int top(const CellLayout &c) { return c.y; }

// Position of the first cell (in the walk's order) whose key is each value:
// "the first earlier cell with this edge" is then one lookup, not a scan,
// so a table of many thousand cells costs no quadratic time.
template <typename Key>
std::unordered_map<int, size_t> first_positions(const std::vector<CellLayout *> &order, Key key) {
  std::unordered_map<int, size_t> first;
  first.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) first.emplace(key(*order[i]), i);
  return first;
}

// Span of cell i from the first earlier cell whose far edge is its near edge;
// without one, from the start.
template <typename Edge>
void spans_from_marks(const std::vector<CellLayout *> &order, const std::vector<int> &mark,
                      const std::unordered_map<int, size_t> &first_far_edge, Edge near_edge,
                      int CellLayout::*span) {
  if (!order.empty()) order[0]->*span = mark[0];
  for (size_t i = order.size(); i-- > 1;) {
    auto found = first_far_edge.find(near_edge(*order[i]));
    bool earlier = found != first_far_edge.end() && found->second < i;
    order[i]->*span = earlier ? mark[i] - mark[found->second] : mark[i];
  }
}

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
  spans_from_marks(order, mark, first_positions(order, right), left, &CellLayout::colSpan);
}

// Rows: the same walk over bottom edges; a new bottom edge starts a new row
// when another cell ends there too, or when no earlier cell starts level with
// this one.
void row_spans(std::vector<CellLayout *> &order) {
  std::stable_sort(order.begin(), order.end(),
                   [](const CellLayout *a, const CellLayout *b) { return bottom(*a) < bottom(*b); });
  std::unordered_map<int, size_t> cells_ending_at;
  for (const CellLayout *c : order) ++cells_ending_at[bottom(*c)];
  const auto first_top = first_positions(order, top);
  std::vector<int> mark(order.size());
  int m = 0, k = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    int b = bottom(*order[i]);
    if (b > m) {
      m = b;
      bool shares_bottom = cells_ending_at[b] > 1;
      bool earlier_shares_top = first_top.at(order[i]->y) < i;
      if (shares_bottom || !earlier_shares_top) ++k;
    }
    mark[i] = k;
  }
  spans_from_marks(order, mark, first_positions(order, bottom), top, &CellLayout::rowSpan);
}

}  // namespace

void RvComputeSpans(CellLayout *cells, int n) {
  std::vector<CellLayout *> order;
  for (int i = 0; i < n; ++i) order.push_back(&cells[i]);
  column_spans(order);
  row_spans(order);
}
