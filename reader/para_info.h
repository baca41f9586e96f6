// Character-shape holders of one paragraph list being read.
#pragma once
#include <memory>

#include "reader/records.h"

// A list node for one shape of a paragraph; destroying a node destroys the
// chain after it, one node at a time.
template <typename Shape>
class cStyleNode {
 public:
  cStyleNode(int index, const Shape &shape) : index_(index), shape_(shape) {}
  ~cStyleNode();
  cStyleNode(const cStyleNode &) = delete;
  cStyleNode &operator=(const cStyleNode &) = delete;

  void setNext(cStyleNode *next) { next_.reset(next); }
  cStyleNode *next() const { return next_.get(); }
  int index() const { return index_; }
  Shape *shape() { return &shape_; }

 private:
  int index_;
  Shape shape_;
  std::unique_ptr<cStyleNode> next_;
};

template <typename Shape>
cStyleNode<Shape>::~cStyleNode() {
  // Unlink iteratively so a long chain cannot exhaust the stack.
  std::unique_ptr<cStyleNode> rest = std::move(next_);
  while (rest) rest = std::move(rest->next_);
}

using cStyleNode20 = cStyleNode<cStyleExtended>;
using cStyleNode21 = cStyleNode<cStyleExt>;

class JDXParaInfo {
 public:
  JDXParaInfo() = default;
  ~JDXParaInfo() { deleteCharAttrNode(); }
  JDXParaInfo(const JDXParaInfo &) = delete;
  JDXParaInfo &operator=(const JDXParaInfo &) = delete;

  // Append a node: it becomes the first node of an empty list and always the
  // current node. Returns the node that was current before (or the first).
  cStyleNode20 *setCharAttr20(cStyleNode20 *node);
  cStyleNode21 *setCharAttr21(cStyleNode21 *node);
  void deleteCharAttrNode();
  void clearPreviousPtCSty() {
    previous20 = nullptr;
    previous21 = nullptr;
  }

  std::unique_ptr<cStyleNode20> first20;
  std::unique_ptr<cStyleNode21> first21;
  cStyleNode20 *current20 = nullptr;
  cStyleNode21 *current21 = nullptr;
  std::unique_ptr<int[]> shapeNumbers;  // per character position; absent for one shape
  cStyleExtended *previous20 = nullptr;
  cStyleExt *previous21 = nullptr;
};
