// Node traits for boost::intrusive::rbtree_algorithms over a plain struct
// whose parent, left, right and colour words are named by member pointers,
// so that a node layout fixed elsewhere can carry a red-black tree as it is.

#ifndef RZK_URL_DATABASE_LOAD_RB_TREE_NODE_TRAITS_H_
#define RZK_URL_DATABASE_LOAD_RB_TREE_NODE_TRAITS_H_

namespace um {
namespace db {

template <class Node, class Colour, Node* Node::*Parent, Node* Node::*Left, Node* Node::*Right,
          Colour Node::*Paint>
struct RbTreeNodeTraits {
  using node = Node;
  using node_ptr = Node*;
  using const_node_ptr = const Node*;
  using color = Colour;

  static node_ptr get_parent(const_node_ptr n) { return n->*Parent; }
  static void set_parent(node_ptr n, node_ptr p) { n->*Parent = p; }
  static node_ptr get_left(const_node_ptr n) { return n->*Left; }
  static void set_left(node_ptr n, node_ptr l) { n->*Left = l; }
  static node_ptr get_right(const_node_ptr n) { return n->*Right; }
  static void set_right(node_ptr n, node_ptr r) { n->*Right = r; }
  static color get_color(const_node_ptr n) { return n->*Paint; }
  static void set_color(node_ptr n, color c) { n->*Paint = c; }
  static color black() { return 0; }
  static color red() { return 1; }
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_RB_TREE_NODE_TRAITS_H_