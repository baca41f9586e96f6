// Cell holders of one box (table, text box or hyperlink button) being read.
#pragma once
#include <memory>

#include "reader/control_records.h"

class cellInfoNode {
 public:
  cellInfoNode(int index, const Cell &cell) : index_(index), cell_(cell) {}
  ~cellInfoNode();
  cellInfoNode(const cellInfoNode &) = delete;
  cellInfoNode &operator=(const cellInfoNode &) = delete;

  void setNext(cellInfoNode *next) { next_.reset(next); }
  cellInfoNode *next() const { return next_.get(); }
  int index() const { return index_; }
  const Cell &cell() const { return cell_; }

  int colSpan = 0;
  int rowSpan = 0;

 private:
  int index_;
  Cell cell_;
  std::unique_ptr<cellInfoNode> next_;
};

class JDXBoxInfo {
 public:
  explicit JDXBoxInfo(int count) : cellCount(count) {}
  ~JDXBoxInfo() { deleteCellInfoNode(); }
  JDXBoxInfo(const JDXBoxInfo &) = delete;
  JDXBoxInfo &operator=(const JDXBoxInfo &) = delete;

  // Appends a node and makes it current; returns the node current before.
  cellInfoNode *setCellInfo(cellInfoNode *node);
  cellInfoNode *getCellInfo(int index) const;
  void deleteCellInfoNode();

  int cellCount = 0;
  std::unique_ptr<cellInfoNode> first;
  cellInfoNode *current = nullptr;
};

// One entry of the cell layout of a table: the cell's place on the grid of
// edges, and the spans computed from it.
struct CellLayout {
  int number;
  int16_t x, y, width, height;
  int colSpan, rowSpan;
};

// Computes column and row spans of the cells from their edges.
void RvComputeSpans(CellLayout *cells, int n);
