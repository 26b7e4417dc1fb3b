/*
 * Fills a URL and keyword database in two stages: each load checks an image's header and hands its
 * sections to the category sets, hash sets, mask engines and keyword list, then one commit turns
 * what they gathered into lookup tables. Both stages work on loadPhase_, and its null pointer is
 * what marks the database as committed. The mask engines must be attached and given their
 * load-phase data before content is loaded. Failed checks throw inside DoLoad and DoCommit and
 * become LoadResult values in Load and Commit.
 */
#include "url_database/db/database.h"

#include "url_database/errors.h"
#include "url_database/load/file_reader.h"
#include "url_database/load/load_message.h"

namespace um {
namespace db {

LoadResult LoadResultFromError(ErrorCode code) {
  switch (code) {
    case ErrorCode::BadFormat:
      return LoadResult::BadFormat;
    case ErrorCode::BadData:
      return LoadResult::BadData;
    case ErrorCode::NotAttached:
      break;
  }
  // No LoadResult names it: the code's own value (the factory reads it as Ok).
  return static_cast<LoadResult>(static_cast<uint32_t>(code));
}

// The arena has to be built before the members that are constructed on it.
Database::LoadPhaseData::LoadPhaseData(Database& database)
    : arena(kArenaMinimumChunk),
      categorySets(arena, database.categoryWeightSets_, &database),
      keywords(arena),
      blackHashes(arena),
      whiteHashes(arena) {}

// loadPhase_ is the last member declared, so the weight sets that LoadPhaseData refers to already
// exist when it is built.
Database::Database(bool smallReservation)
    : categoryWeightSets_(smallReservation), loadPhase_(std::make_unique<LoadPhaseData>(*this)) {}

// The load phase goes first, while the weight sets and engines it was built on still exist.
Database::~Database() { loadPhase_.reset(); }

void Database::AttachMaskEngines(std::unique_ptr<mask::URLMasksI> black,
                                 std::unique_ptr<mask::URLMasksI> white) {
  blackMasks_ = std::move(black);
  whiteMasks_ = std::move(white);
}

// Does nothing once committed. A missing engine is skipped and its data pointer stays null, which
// AttachedMasks checks later.
void Database::CreateMaskLoadPhaseData() {
  if (!loadPhase_) return;
  if (blackMasks_) blackMasks_->CreateLoadPhaseData(loadPhase_->arena, loadPhase_->blackMasks);
  if (whiteMasks_) whiteMasks_->CreateLoadPhaseData(loadPhase_->arena, loadPhase_->whiteMasks);
}

LoadResult Database::Load(boost::shared_ptr<ReadableFileI> file, int flags) {
  try {
    DoLoad(*file, file, flags);
  } catch (const intl::FileIOError& e) {
    // A short read means a truncated image, so it counts as bad data; other file errors are read
    // errors. FileIOError does not derive from db::Error, so the two handlers never compete.
    return e.code == intl::FileIOErrorCode::ShortRead ? LoadResult::BadData : LoadResult::ReadError;
  } catch (const Error& e) {
    if (e.code == ErrorCode::NotAttached) throw;
    return LoadResultFromError(e.code);
  }
  return LoadResult::Ok;
}

void Database::DoLoad(ReadableFileI& file, const boost::shared_ptr<ReadableFileI>& share,
                      int flags) {
  uint8_t bytes[Header::kFileSize];
  ReadExactly(file, 0, bytes, sizeof bytes);
  const Header header = Header::Parse(bytes);
  if (header.magic != Header::kMagic || header.version >> 16 != Header::kMajorVersion) {
    ThrowError(ErrorCode::BadFormat);
  }
  WriteLoadMessage(Info, "DB Load: Statistics: categories = ", header[CategorySets].count,
                   ", words = ", header[Keywords].count,
                   ", word hashes = ", header[KeywordHashes].count,
                   ", black urls = ", header[BlackMasks].count,
                   ", black url hashes = ", header[BlackHashes].count,
                   ", white urls = ", header[WhiteMasks].count,
                   ", white url hashes = ", header[WhiteHashes].count);
  const int64_t size = file.Size();
  if (size < 0) throw intl::FileIOError(intl::FileIOErrorCode::ReadFailed);
  CheckHeader(header, static_cast<uint32_t>(size));
  // Header-only loads leave before the load-phase check, so they still work after Commit.
  if (flags == 0) return;
  if (!loadPhase_) ThrowError(ErrorCode::BadData);  // committed: no load phase to fill

  LoadPhaseData& phase = *loadPhase_;
  // Category sets come first because the black hashes, black masks and keywords below take their
  // links from them. White entries carry no categories and take none.
  categoryWeightSets_.LoadSection(header, share, phase.categorySets);
  blackHashes_.LoadKeysWithLinks(header[BlackHashes], share, phase.blackHashes,
                                 phase.categorySets.BlackHashLinks());
  whiteHashes_.LoadKeys(header[WhiteHashes], share);

  // The engines are checked only here, after the hash keys have been loaded.
  const MaskPhase masks = AttachedMasks(phase);
  blackMasks_->LoadMasksWithCategories(header[BlackMasks], share, masks.black,
                                       phase.categorySets.BlackMaskLinks());
  whiteMasks_->LoadMasks(header[WhiteMasks], share, masks.white);

  if (flags & LoadKeywords) LoadKeywordSection(header, share);
}

void Database::CheckHeader(const Header& header, uint32_t fileSize) {
  uint64_t total = Header::kFileSize;
  // The sections may not add up to more than the file even when each one fits alone, as
  // overlapping ones could.
  for (const Section& section : header.sections) total += section.size;
  if (total > fileSize) FailBadData("DB Load: Invalid header: ", total, " > ", fileSize, "!");

  static const SectionId kCheckOrder[SectionCount] = {CategorySets,  CategoryLinks, Keywords,
                                                      KeywordHashes, BlackMasks,    BlackHashes,
                                                      WhiteMasks,    WhiteHashes};
  for (SectionId id : kCheckOrder) {
    const Section& section = header[id];
    // Testing the offset first keeps the subtraction from wrapping. In a 1000-byte file, a section
    // at 900 may hold 100 bytes; 101 fails.
    if (section.offset > fileSize || section.size > fileSize - section.offset) {
      // The line listing all sections is built only when a sink will receive it; the throw happens
      // either way.
      if (g_tracer.HasSink()) {
        TraceStream line(g_tracer, Warning);
        line << "DB Load: Invalid header:";
        for (const Section& s : header.sections)
          line << ' ' << s.offset << ':' << s.size << ':' << s.count;
        line << ' ' << fileSize << '!';
        line.Flush();
      }
      ThrowError(ErrorCode::BadData);
    }
  }

  const Section& links = header[CategoryLinks];
  // Each link takes two bytes, and each word, word hash, black mask and black hash needs one link.
  // With 10, 5, 20 and 100 of them, the image must hold 135 links in 270 bytes.
  if (links.size != 2 * uint64_t{links.count}) {
    FailBadData("DB Load: Wrong category size value: ", links.size, ", ", links.count, "!");
  }
  const uint64_t expected = uint64_t{header[Keywords].count} + header[KeywordHashes].count +
                            header[BlackMasks].count + header[BlackHashes].count;
  if (links.count != expected) {
    FailBadData("DB Load: Category count check is failed: ", expected, ", ", links.count, "!");
  }
}

LoadResult Database::Commit() {
  try {
    DoCommit();
  } catch (const Error& e) {
    return LoadResultFromError(e.code);
  }
  return LoadResult::Ok;
}

void Database::DoCommit() {
  if (!loadPhase_) ThrowError(ErrorCode::BadData);  // already committed
  LoadPhaseData& phase = *loadPhase_;
  categoryWeightSets_.Commit(phase.categorySets);
  // Neither set builds an index of its own, because ShareIndex gives both a common one. It
  // therefore has to follow both commits.
  blackHashes_.Commit(phase.blackHashes, /*ownIndex=*/false);
  whiteHashes_.Commit(phase.whiteHashes, /*ownIndex=*/false);
  URLHashSet::ShareIndex(whiteHashes_, blackHashes_);
  const MaskPhase masks = AttachedMasks(phase);
  blackMasks_->Commit(masks.black);
  whiteMasks_->Commit(masks.white);
  CommitKeywords();
  // Freed last, since every step above reads from it and `phase` dangles afterwards. If a step
  // throws, the load phase stays and committed() remains false.
  loadPhase_.reset();
}

// Both engines are required even when an image has no masks. The returned references point into
// the load phase and are valid only until it is freed.
Database::MaskPhase Database::AttachedMasks(LoadPhaseData& phase) const {
  if (!blackMasks_ || !whiteMasks_) throw Error("no url masks attached", ErrorCode::NotAttached);
  using Data = mask::URLMasksI::LoadPhaseData;
  Data* black = phase.blackMasks.get();
  Data* white = phase.whiteMasks.get();
  return MaskPhase{mask::AttachedLoadPhaseData<Data>(black),
                   mask::AttachedLoadPhaseData<Data>(white)};
}

void Database::LoadKeywordSection(const Header& header,
                                  const boost::shared_ptr<ReadableFileI>& file) {
  LoadPhaseData& phase = *loadPhase_;
  KeywordTrie::LoadSection(header[Keywords], file, phase.keywords,
                           phase.categorySets.KeywordLinks());
}

// Dereferences loadPhase_ unchecked, so DoCommit must call it before the reset.
void Database::CommitKeywords() { KeywordTrie::Commit(keywords_, loadPhase_->keywords); }

}  // namespace db
}  // namespace um
