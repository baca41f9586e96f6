/*
 * Builds a paragraph's two shape lists by appending at a moving current node; the list owns each
 * node it is given. deleteCharAttrNode releases both lists along with the per-position shape
 * numbers.
 */
#include "reader/para_info.h"

namespace {

// Returns null when the list was empty. When there is no current node but the list has nodes, it
// walks from first to the tail before appending.
template <typename Node>
Node *append_node(std::unique_ptr<Node> &first, Node *&current, Node *node) {
  Node *before = current != nullptr ? current : first.get();
  if (!first) {
    first.reset(node);
  } else if (current != nullptr) {
    current->setNext(node);
  } else {
    Node *last = first.get();
    while (last->next() != nullptr) last = last->next();
    last->setNext(node);
  }
  current = node;
  return before;
}

}  // namespace

cStyleNode20 *JDXParaInfo::setCharAttr20(cStyleNode20 *node) { return append_node(first20, current20, node); }

cStyleNode21 *JDXParaInfo::setCharAttr21(cStyleNode21 *node) { return append_node(first21, current21, node); }

void JDXParaInfo::deleteCharAttrNode() {
  current20 = nullptr;
  current21 = nullptr;
  first20.reset();
  first21.reset();
  shapeNumbers.reset();
  clearPreviousPtCSty();
}
