/*
 * Gathers the matching items of one storage folder in a single pass: it lists the folder, filters
 * the names by the mask, then opens, unpacks and appends each match before it turns to the next.
 * The checks throw, so the first item that fails ends the whole call, and the streams gathered so
 * far go with the local list. The helpers build item paths and trace progress.
 */
#include "service/data_storage_reader.h"

#include <cstring>

#include "runtime/host/tracer.h"
#include "runtime/host/unpacker.h"
#include "runtime/object/object_ptr.h"
#include "runtime/trace/trace_stream.h"
#include "service/service_check.h"

namespace tn::web_content_categorizer_engine {
namespace {

constexpr const char* kSource = "data_storage_reader";
constexpr const char* kFunction = "ReadUnpackedFilesFromStorage";

void WriteText(oru::TraceStream& stream, const char* text) { stream.WriteString(text); }

// kFunction, `what`, then the 16-bit `name` as UTF-8.
void TraceWithName(oru::ITracer* tracer, const char* what, const oru::wstring_t& name) {
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, tracer, oru::kTraceLevelProgress) == nullptr) return;
  oru::TraceStream stream(&record);
  WriteText(stream, kFunction);
  WriteText(stream, what);
  stream.WriteWide("", 0, name.data(), name.size());
  stream.Flush();
}

oru::wstring_t ItemPath(const oru::wstring_t& folder, const oru::wstring_t& name) {
  oru::wstring_t path(folder);
  // The emptiness test comes first because size() - 1 would wrap around for an empty folder. With
  // the name "a.dat", both "db" and "db/" give "db/a.dat", and an empty folder gives "/a.dat".
  if (path.empty() || path[path.size() - 1] != u'/') path.push_back(u'/');
  path.append(name);
  return path;
}

}  // namespace

bool MatchesItemMask(const oru::wstring_t& name, const oru::wstring_t& mask) noexcept {
  if (name.size() != mask.size()) return false;
  for (oru::wstring_t::size_type i = 0; i < mask.size(); ++i) {
    const char16_t m = mask[i];
    const char16_t c = name[i];
    if (m == u'?') {
      if (c < u'0' || c > u'9') return false;
    } else if (m != c) {
      return false;
    }
  }
  return true;
}

ReadableStreamList ReadUnpackedFilesFromStorage(oru::IServiceLocator* locator,
                                                oru::IDataStorage* storage,
                                                const oru::wstring_t& folder,
                                                const oru::wstring_t& mask) {
  service::Check(locator != nullptr, kSource, 197);
  service::Check(storage != nullptr, kSource, 198);
  service::Check(!mask.empty(), kSource, 199);

  oru::ObjectPtr<oru::ITracer> tracer;
  service::CheckResult(oru::GetService(locator, &tracer), kSource, 202);

  ReadableStreamList items;
  oru::vector_t<oru::wstring_t> names;
  service::CheckResult(storage->GetItems(&folder, &names), kSource, 207);
  {
    oru::TraceRecord record;
    if (oru::OpenTraceRecord(&record, tracer.get(), oru::kTraceLevelProgress) != nullptr) {
      oru::TraceStream stream(&record);
      WriteText(stream, kFunction);
      WriteText(stream, " GetItems: found ");
      stream.WriteInteger(static_cast<unsigned long long>(names.size()));
      WriteText(stream, " items");
      stream.Flush();
    }
  }

  // Requested even when no name fits, so a failed request ends the call for an empty folder too.
  oru::ObjectPtr<oru::IUnpacker> unpacker;
  service::CheckResult(oru::GetService(locator, &unpacker), kSource, 211);

  for (const oru::wstring_t& name : names) {
    // A name that does not fit is skipped without a trace; when none fits, the result is an empty
    // list, not an error.
    if (!MatchesItemMask(name, mask)) continue;
    TraceWithName(tracer.get(), " Start reading for item: ", name);
    const oru::wstring_t path = ItemPath(folder, name);
    oru::ObjectPtr<oru::IObject> item;
    service::CheckResult(storage->OpenItem(&path, oru::kOpenItemRead, item.Ref()), kSource, 223);
    TraceWithName(tracer.get(), " Read is ended for item: ", name);
    oru::ObjectPtr<oru::IReadableStream> stream;
    service::CheckResult(unpacker->Unpack(item.get(), stream.Ref()), kSource, 228);
    TraceWithName(tracer.get(), " Unpack is ended for item: ", name);
    // The new element takes over the reference that stream holds. Detach comes second, so if
    // growing the list throws, stream still releases it; without Detach it would be released
    // twice.
    items.emplace_back(stream.get());
    stream.Detach();
  }

  {
    oru::TraceRecord record;
    if (oru::OpenTraceRecord(&record, tracer.get(), oru::kTraceLevelProgress) != nullptr) {
      oru::TraceStream stream(&record);
      WriteText(stream, kFunction);
      WriteText(stream, " succeeded, found ");
      stream.WriteInteger(static_cast<unsigned long long>(items.size()));
      WriteText(stream, " matched files with ");
      stream.WriteWide("", 0, mask.data(), mask.size());
      WriteText(stream, " mask");
      stream.Flush();
    }
  }
  return items;
}

}  // namespace tn::web_content_categorizer_engine
