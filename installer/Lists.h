// A singly linked list of values and a stack on top of it: the installer
// keeps the jobs left by forward steps in a Stacks<int> so that "back"
// returns to the job that pushed itself last.
#pragma once

#include <cstddef>

// Thrown nowhere: the type names the condition for callers that want to
// name it (reading the head of an empty list).
struct EmptyError {};

template <typename T>
class Lists {
 public:
  Lists() = default;
  Lists(const Lists& other) { append(other); }
  Lists& operator=(const Lists& other) {
    if (this != &other) {
      clear();
      append(other);
    }
    return *this;
  }
  ~Lists() { clear(); }

  bool isEmpty() const { return first_ == nullptr; }
  std::size_t length() const {
    std::size_t n = 0;
    for (const Node* p = first_; p; p = p->next) ++n;
    return n;
  }
  // Head and tail values; 0 (false) on an empty list, leaving out unchanged.
  int head(T& out) const { return first_ ? (out = first_->value, 1) : 0; }
  int tail(T& out) const { return first_ ? (out = last()->value, 1) : 0; }
  bool isElement(const T& value) const { return find(value) != nullptr; }

  void insertAtHead(const T& value) { first_ = new Node{first_, value}; }
  void insertAtTail(const T& value) {
    Node* node = new Node{nullptr, value};
    if (first_) last()->next = node; else first_ = node;
  }
  void prepend(const T& value) { insertAtHead(value); }
  void append(const T& value) { insertAtTail(value); }
  void append(const Lists& other) {
    // Copy first, so that appending a list to itself ends.
    Lists copy;
    Node** end = &copy.first_;
    for (const Node* p = other.first_; p; p = p->next) {
      *end = new Node{nullptr, p->value};
      end = &(*end)->next;
    }
    *tailLink() = copy.first_;
    copy.first_ = nullptr;
  }

  // Removes the first node holding value; 1 when one was removed.
  int remove(const T& value) {
    for (Node** link = &first_; *link; link = &(*link)->next) {
      if ((*link)->value == value) {
        Node* gone = *link;
        *link = gone->next;
        delete gone;
        return 1;
      }
    }
    return 0;
  }
  int removeHead() {
    T ignored;
    return removeHead(ignored);
  }
  // Stores the head's value into out and removes the head; on an empty
  // list out is left as it is and 0 is returned.
  int removeHead(T& out) {
    if (!first_) return 0;
    Node* gone = first_;
    out = gone->value;
    first_ = gone->next;
    delete gone;
    return 1;
  }
  int removeTail() {
    if (!first_) return 0;
    Node** link = &first_;
    while ((*link)->next) link = &(*link)->next;
    delete *link;
    *link = nullptr;
    return 1;
  }
  void clear() {
    while (removeHead()) {
    }
  }

  // Calls visit for each value from the head until it returns 0; returns
  // the number of values visited.
  template <typename Visit>
  std::size_t traverse(Visit visit) const {
    std::size_t n = 0;
    for (const Node* p = first_; p; p = p->next) {
      ++n;
      if (!visit(p->value)) break;
    }
    return n;
  }
  // The value after / before the first node holding value; 0 when there is
  // none (value absent, or at the end).
  int next(const T& value, T& out) const {
    const Node* p = find(value);
    return p && p->next ? (out = p->next->value, 1) : 0;
  }
  int prev(const T& value, T& out) const {
    if (!first_ || first_->value == value) return 0;
    for (const Node* p = first_; p->next; p = p->next)
      if (p->next->value == value) return out = p->value, 1;
    return 0;
  }

  bool operator==(const Lists& other) const {
    const Node *a = first_, *b = other.first_;
    for (; a && b; a = a->next, b = b->next)
      if (!(a->value == b->value)) return false;
    return a == b;
  }
  bool operator!=(const Lists& other) const { return !(*this == other); }

 private:
  struct Node {
    Node* next;
    T value;
  };
  Node* last() const {
    Node* p = first_;
    while (p->next) p = p->next;
    return p;
  }
  Node** tailLink() {
    Node** link = &first_;
    while (*link) link = &(*link)->next;
    return link;
  }
  const Node* find(const T& value) const {
    for (const Node* p = first_; p; p = p->next)
      if (p->value == value) return p;
    return nullptr;
  }
  Node* first_ = nullptr;
};

template <typename T>
class Stacks {
 public:
  void push(const T& value) { list_.insertAtHead(value); }
  // Stores the top into out and removes it; on an empty stack out is left
  // unchanged and 0 is returned.
  int pop(T& out) { return list_.removeHead(out); }
  bool isEmpty() const { return list_.isEmpty(); }
  std::size_t length() const { return list_.length(); }

 private:
  Lists<T> list_;
};
