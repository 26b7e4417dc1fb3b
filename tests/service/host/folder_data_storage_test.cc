// The folder-backed data storage: listing, paths, opened items and the
// references it hands out.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/service/host/temp_folder.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/folder_data_storage.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/storage_item.h"
#include "tests/support/host/utf.h"

namespace {

using rzk::host::FolderDataStorage;
using rzk::host::IStorageItem;
using rzk::host::ObjectLedger;
using rzk::host::Ref;
using rzk::host::testing::TempFolder;

// Checks a storage that serves a folder's files through the host interfaces, working on a small
// temporary tree that is written anew for each test. Wide turns test paths into the UTF-16 strings
// the storage takes, while Names and Content turn its answers back into plain strings. The ledger
// counts the items created and still alive, and the allocator counts the references held by listed
// names, so leaks show up as numbers. Failure cases also check that output arguments keep their
// earlier value.
oru::wstring_t Wide(const std::string& text) {
  const std::u16string units = rzk::host::Utf16FromUtf8(text);
  return oru::wstring_t(units.data(), units.size());
}

std::vector<std::string> Names(const oru::vector_t<oru::wstring_t>& names) {
  std::vector<std::string> out;
  for (const oru::wstring_t& name : names) out.push_back(rzk::host::Utf8FromUtf16(name.view()));
  return out;
}

// Copies the bytes before `stored` releases its reference, so the result does not depend on the
// item. That leaves the caller's reference as the last one.
std::string Content(oru::IObject* item) {
  Ref<IStorageItem> stored;
  EXPECT_EQ(Ref<IStorageItem>::Query(item, &stored), 0u);
  const char* data = nullptr;
  std::uint64_t size = 0;
  EXPECT_EQ(stored->GetBytes(&data, &size), 0u);
  return std::string(data, size);
}

// The ledger and the allocator belong to the fixture, so they outlive the storages, which are
// locals of the tests.
class FolderDataStorageTest : public ::testing::Test {
 protected:
  // The files are written out of name order, so a sorted listing cannot come from creation order.
  // The folder sub.dat looks like a file by name, which tests that listing and opening go by the
  // real type.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    folder_.Write("pc0002.dat", "two");
    folder_.Write("pc0001.dat", "one");
    folder_.Write("cat0001.dat", "scripts");
    folder_.Write("db/pc0001.dat", "nested");
    folder_.MakeFolder("db/sub.dat");
  }

  TempFolder folder_;
  ObjectLedger ledger_;
  rzk::test::CountingAllocator allocator_;
};

TEST_F(FolderDataStorageTest, ListsRegularFilesByName) {
  FolderDataStorage storage(folder_.path(), &ledger_);
  struct Case {
    const char* folder;
    std::vector<std::string> names;
  };
  // A listing is not recursive: the root shows neither db nor the file in it. One slash before or
  // after the folder's name makes no difference.
  const Case cases[] = {
      {"", {"cat0001.dat", "pc0001.dat", "pc0002.dat"}},
      {"db", {"pc0001.dat"}},
      {"db/", {"pc0001.dat"}},
      {"/db", {"pc0001.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    oru::vector_t<oru::wstring_t> names;
    const oru::wstring_t wide = Wide(c.folder);
    ASSERT_EQ(storage.GetItems(&wide, &names), 0u);
    EXPECT_EQ(Names(names), c.names);
  }
  EXPECT_EQ(storage.ListCalls(), 4u);
}

TEST_F(FolderDataStorageTest, ListingFailures) {
  FolderDataStorage storage(folder_.path(), &ledger_);
  oru::vector_t<oru::wstring_t> names;
  const oru::wstring_t missing = Wide("nothing");
  EXPECT_EQ(storage.GetItems(&missing, &names), oru::kErrorFileNotFound);
  const oru::wstring_t outside = Wide("../");
  // A path that climbs out of the root is refused as an argument, not looked up and reported as
  // missing.
  EXPECT_EQ(storage.GetItems(&outside, &names), oru::kErrorInvalidArgument);
  EXPECT_EQ(storage.GetItems(nullptr, &names), oru::kErrorInvalidArgument);
  EXPECT_TRUE(names.empty());

  // Constructing a storage over an absent folder succeeds; the error appears at the first listing.
  FolderDataStorage gone(folder_.path() + "/absent", &ledger_);
  const oru::wstring_t root = Wide("");
  EXPECT_EQ(gone.GetItems(&root, &names), oru::kErrorFileNotFound);

  // The root lists normally in the other tests, so this result can only come from the planned
  // failure.
  storage.FailListing(oru::kErrorAccessDenied);
  EXPECT_EQ(storage.GetItems(&root, &names), oru::kErrorAccessDenied);
}

TEST_F(FolderDataStorageTest, NamesCarryTheHostAllocator) {
  FolderDataStorage storage(folder_.path(), &ledger_, &allocator_);
  {
    oru::vector_t<oru::wstring_t> names;
    const oru::wstring_t root = Wide("");
    ASSERT_EQ(storage.GetItems(&root, &names), 0u);
    ASSERT_EQ(names.size(), 3u);
    // One reference per name while the names live.
    EXPECT_EQ(allocator_.RefCount(), 4u);
  }
  EXPECT_EQ(allocator_.RefCount(), 1u);
  EXPECT_EQ(allocator_.LiveBlocks(), 0u);
}

TEST_F(FolderDataStorageTest, OpensItemsByPath) {
  FolderDataStorage storage(folder_.path(), &ledger_);
  struct Case {
    const char* path;
    oru::result_t result;
    const char* content;
  };
  // One leading slash is optional, but dot components, empty components and a trailing slash are
  // refused before any lookup: db/../pc0001.dat is invalid although it would lead to an existing
  // file. An absent file and a folder have error codes of their own.
  const Case cases[] = {
      {"/pc0001.dat", 0, "one"},
      {"pc0002.dat", 0, "two"},
      {"db/pc0001.dat", 0, "nested"},
      {"/db/pc0001.dat", 0, "nested"},
      {"pc0009.dat", oru::kErrorFileNotFound, nullptr},
      {"../pc0001.dat", oru::kErrorInvalidArgument, nullptr},
      {"db/../pc0001.dat", oru::kErrorInvalidArgument, nullptr},
      {"./pc0001.dat", oru::kErrorInvalidArgument, nullptr},
      {"db//pc0001.dat", oru::kErrorInvalidArgument, nullptr},
      {"", oru::kErrorInvalidArgument, nullptr},
      {"/", oru::kErrorInvalidArgument, nullptr},
      {"db/", oru::kErrorInvalidArgument, nullptr},
      {"db/sub.dat", oru::kErrorAccessDenied, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A marker that a failed open must leave in place; it is never dereferenced.
    oru::IObject* item = reinterpret_cast<oru::IObject*>(0x1);
    const oru::wstring_t path = Wide(c.path);
    ASSERT_EQ(storage.OpenItem(&path, oru::kOpenItemRead, &item), c.result);
    if (c.content == nullptr) {
      EXPECT_EQ(item, reinterpret_cast<oru::IObject*>(0x1));
      continue;
    }
    EXPECT_EQ(ledger_.Live(), 1u);
    EXPECT_EQ(Content(item), c.content);
    // Reaching 0 shows that the storage keeps no reference to an item it has handed out.
    EXPECT_EQ(item->Release(), 0u);
  }
  EXPECT_EQ(ledger_.Live(), 0u);
  // Four of the thirteen paths open; the nine refused ones must not have created an item.
  EXPECT_EQ(ledger_.Created(), 4u);
}

TEST_F(FolderDataStorageTest, RefusesOtherModesAndPlannedFailures) {
  FolderDataStorage storage(folder_.path(), &ledger_);
  oru::IObject* item = nullptr;
  const oru::wstring_t path = Wide("pc0001.dat");
  // The path is valid here, so the refusal comes from the mode alone.
  EXPECT_EQ(storage.OpenItem(&path, 1, &item), oru::kErrorNotSupported);
  EXPECT_EQ(storage.OpenItem(nullptr, 0, &item), oru::kErrorInvalidArgument);
  EXPECT_EQ(storage.OpenItem(&path, 0, nullptr), oru::kErrorInvalidArgument);
  // The planned error is tied to one item name and wins although the file exists.
  storage.FailOpen("pc0001.dat", oru::kErrorMediaError);
  EXPECT_EQ(storage.OpenItem(&path, 0, &item), oru::kErrorMediaError);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(ledger_.Created(), 0u);
}

TEST_F(FolderDataStorageTest, UnreadableFileAnswersItsErrno) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string file = folder_.Write("pc0003.dat", "locked");
  // With all permission bits removed the file still exists, so the answer must be access denied
  // and not file not found.
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  FolderDataStorage storage(folder_.path(), &ledger_);
  oru::IObject* item = nullptr;
  const oru::wstring_t path = Wide("pc0003.dat");
  EXPECT_EQ(storage.OpenItem(&path, 0, &item), oru::kErrorAccessDenied);
}

TEST_F(FolderDataStorageTest, ExistsAndRemove) {
  FolderDataStorage storage(folder_.path(), &ledger_);
  const oru::wstring_t path = Wide("pc0002.dat");
  // Neither 0 nor 1, so the check below proves that the call wrote its answer.
  std::uint8_t exists = 7;
  ASSERT_EQ(storage.ItemExists(&path, &exists), 0u);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(storage.RemoveItem(&path), 0u);
  // Absence is a normal answer here, success with 0, whereas removing the same absent item below
  // is an error.
  ASSERT_EQ(storage.ItemExists(&path, &exists), 0u);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(storage.RemoveItem(&path), oru::kErrorFileNotFound);
}

}  // namespace
