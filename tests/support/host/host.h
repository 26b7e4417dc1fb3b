// rzk::host::Host: the host's services in one place, as a host hands them to
// librzk_engine.so: the locator, the tracer (the caller's), an allocator,
// the unpacker, the text services, the table resolver, and any number of
// folder-backed data storages and loaded module instances.
//
// The locator answers the tracer (0x6ef3329b), the unpacker (0xda859bd3),
// the resolver (0xaca8563e) and, when the text services are built in, the
// case map (0x4cd331b7), the charset detector (0x107eb90) and the converter
// factory (0x1b2b7d0f). Every host object starts with one reference, the
// host's own; objects made on the fly (items, streams, converters) are
// counted by the ledger. Unbalanced() lists what is not back at its start.
//
// Ownership: the Host owns everything it makes; the tracer is the caller's
// and must outlive the Host. Module instances are unloaded before the
// services go (members are destroyed in reverse order).
// Thread safety: the services may be used from several threads at once;
// AddStorage, LoadModule and the setters belong to the owner.

#ifndef RZK_TESTS_SUPPORT_HOST_HOST_H_
#define RZK_TESTS_SUPPORT_HOST_HOST_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host/data_storage.h"
#include "runtime/host/object.h"
#include "runtime/host/tracer.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/folder_data_storage.h"
#include "tests/support/host/host_service_locator.h"
#include "tests/support/host/item_unpacker.h"
#include "tests/support/host/module_instance.h"
#include "tests/support/host/object_ledger.h"
#include "tests/support/host/table_host_resolver.h"
#include "tests/support/host/text_services.h"

namespace rzk::host {

class Host {
 public:
  // `tracer` (may be null: the locator then has none) is not owned.
  explicit Host(rzk::test::HostObject<oru::ITracer>* tracer);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostServiceLocator& locator() { return locator_; }
  ItemUnpacker& unpacker() { return unpacker_; }
  TableHostResolver& resolver() { return resolver_; }
  rzk::test::CountingAllocator& allocator() { return allocator_; }
  TextServices& textServices() { return textServices_; }
  ObjectLedger& ledger() { return ledger_; }
  oru::ITracer* tracer() const { return tracer_; }

  // A storage over `folder`; lives as long as the Host.
  FolderDataStorage& AddStorage(const std::string& folder);

  // Loads a new instance (a copy) of the module; null with `*error` set.
  ModuleInstance* LoadModule(const std::string& path, std::string* error);

  // oruCreateObject of the service class over `storage`, taking over from
  // `previous` (may be null).
  oru::result_t CreateService(const ModuleInstance& module, oru::IDataStorage* storage,
                              oru::IObject* previous, oru::IObject** service);

  // Host objects whose count is not back at its start, and live on-the-fly
  // objects, one text each; empty when everything is back.
  std::vector<std::string> Unbalanced() const;

 private:
  rzk::test::HostObject<oru::ITracer>* const tracer_;
  ObjectLedger ledger_;
  rzk::test::CountingAllocator allocator_;
  HostServiceLocator locator_;
  ItemUnpacker unpacker_;
  TableHostResolver resolver_;
  TextServices textServices_;
  std::deque<std::unique_ptr<FolderDataStorage>> storages_;
  std::vector<std::unique_ptr<ModuleInstance>> modules_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_HOST_H_
