// Composition of a module class from interfaces and mix-ins.
//
//   class Session : public oru::object::Ifaces<ISession, IOther> { ... };
//   class Service : public oru::object::Combine<
//                       oru::object::Ifaces<IService, IUpdate>, Mixin> { ... };
//
// Each interface is its own sub-object with its own virtual table. The class
// answers QueryInterface for id 0 (with the first interface's face) and for
// every listed interface's kIid, in list order. An entry
// oru::object::IdAs<id, I> answers `id` with the face of I. A class with
// further direct interface bases declares its whole list itself:
//   using InterfaceList = oru::object::TypeList<IA, IB, IC>;

#ifndef RZK_RUNTIME_OBJECT_IFACES_H_
#define RZK_RUNTIME_OBJECT_IFACES_H_

#include <type_traits>

#include "runtime/host/types.h"

namespace oru::object {

template <class... Entries>
struct TypeList {};

template <iid_t Id, class Interface>
struct IdAs {};

template <class... Interfaces>
class Ifaces : public Interfaces... {
 public:
  using InterfaceList = TypeList<Interfaces...>;

 protected:
  Ifaces() = default;
  Ifaces(const Ifaces&) = default;
  Ifaces& operator=(const Ifaces&) = default;
  ~Ifaces() = default;
};

namespace internal {

template <class Part, class = void>
struct ListOf {
  using type = TypeList<>;
};
template <class Part>
struct ListOf<Part, std::void_t<typename Part::InterfaceList>> {
  using type = typename Part::InterfaceList;
};

template <class... Lists>
struct Concat;
template <>
struct Concat<> {
  using type = TypeList<>;
};
template <class... A>
struct Concat<TypeList<A...>> {
  using type = TypeList<A...>;
};
template <class... A, class... B, class... Rest>
struct Concat<TypeList<A...>, TypeList<B...>, Rest...> {
  using type = typename Concat<TypeList<A..., B...>, Rest...>::type;
};

}  // namespace internal

// Joins the interface lists of its parts; parts without one are mix-ins.
template <class... Parts>
class Combine : public Parts... {
 public:
  using InterfaceList = typename internal::Concat<typename internal::ListOf<Parts>::type...>::type;

  using Parts::Parts...;

 protected:
  Combine() = default;
  ~Combine() = default;
};

}  // namespace oru::object

#endif  // RZK_RUNTIME_OBJECT_IFACES_H_
