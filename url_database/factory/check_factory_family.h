// The check factory family: one database with two URL-mask engines of one
// layout, loaded image by image, committed once, then queried through URL
// checkers and (DarEde only) keyword matchers.
//
//   CheckFactory<Masks, Checker, kDarEde>
//     kDarEde true:  load flags 3 (URL data and keywords), large reservation
//     kDarEde false: load flags 1 (URL data only), small reservation
//   DarEdeCheckFactory<Masks>  adds CreateKeywordMatcher
//   ZEVCheckFactory<Masks>     keyword matchers "Not supported"
//
// The factory takes no locks: one caller loads and commits. Checkers and
// matchers refer to the factory's database without a share of the factory,
// so the caller keeps the factory alive while any of them exists; each one
// keeps its own working state, so several may run at once after Commit.
#ifndef RZK_URL_DATABASE_FACTORY_CHECK_FACTORY_FAMILY_H_
#define RZK_URL_DATABASE_FACTORY_CHECK_FACTORY_FAMILY_H_

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "url_database/check_factory.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/keyword/keyword_matcher_pool.h"
#include "url_database/load_result.h"

namespace anon {
namespace easy {

// 1, 2 and 3 stay; every other value reads as 0.
um::db::LoadResult NormalizeLoadResult(uint32_t result);

// The factories of checker kind 0 (ZEV) or 1 (DarEde) over the legacy and
// the joint URL-mask engines; another kind throws um::Error "Not implemented
// yet".
boost::shared_ptr<um::easy::CheckFactoryI> CreateLegacyCheckFactory(int checkerKind);
boost::shared_ptr<um::easy::CheckFactoryI> CreateJointCheckFactory(int checkerKind);

template <class Masks, template <class> class Checker, bool kDarEde>
class CheckFactory : public um::easy::CheckFactoryI {
 public:
  static constexpr int kLoadFlags =
      kDarEde ? (um::db::LoadURLData | um::db::LoadKeywords) : um::db::LoadURLData;

  // Builds the database and attaches a black and a white engine, each with
  // its load-phase data. Throws std::bad_alloc.
  CheckFactory() : database_(/*smallReservation=*/!kDarEde) {
    database_.AttachMaskEngines(std::make_unique<Masks>(), std::make_unique<Masks>());
    database_.CreateMaskLoadPhaseData();
  }
  CheckFactory(const CheckFactory&) = delete;
  CheckFactory& operator=(const CheckFactory&) = delete;
  ~CheckFactory() override = default;

  // db::Error NotAttached and exceptions other than the database's own
  // pass through; the bytes behind `file` are not used after the call.
  um::db::LoadResult Load(boost::shared_ptr<um::ReadableFileI> file) override {
    boost::shared_ptr<um::ReadableFileI> share = file;
    const um::db::LoadResult result = database_.Load(share, kLoadFlags);
    share.reset();
    return NormalizeLoadResult(static_cast<uint32_t>(result));
  }

  um::db::LoadResult Commit() override {
    return NormalizeLoadResult(static_cast<uint32_t>(database_.Commit()));
  }

  // Checkers answer from the committed database: make them after Commit.
  boost::shared_ptr<um::easy::URLCheckerI> CreateURLChecker() override {
    return boost::shared_ptr<um::easy::URLCheckerI>(new Checker<Masks>(database_));
  }

  boost::shared_ptr<um::easy::KeywordMatcherI> CreateKeywordMatcher() override {
    throw um::Error("Not supported");
  }

 protected:
  um::db::Database database_;
};

template <class Masks>
class DarEdeUrlChecker;
template <class Masks>
class ZEVUrlChecker;

// Its keyword matchers come from a pool, so that their vectors carry over
// from one text to the next.
template <class Masks>
class DarEdeCheckFactory : public CheckFactory<Masks, DarEdeUrlChecker, true> {
 public:
  DarEdeCheckFactory()
      : pool_(std::make_shared<KeywordMatcherPool>(this->database_.keywordTrie(),
                                                   this->database_.categoryWeightSets())) {}

  um::db::LoadResult Commit() override {
    const um::db::LoadResult result = CheckFactory<Masks, DarEdeUrlChecker, true>::Commit();
    pool_->Clear();
    return result;
  }

  boost::shared_ptr<um::easy::KeywordMatcherI> CreateKeywordMatcher() override {
    return pool_->Take();
  }

 private:
  std::shared_ptr<KeywordMatcherPool> pool_;
};

template <class Masks>
class ZEVCheckFactory : public CheckFactory<Masks, ZEVUrlChecker, false> {};

// A factory of checker kind 0 (ZEV) or 1 (DarEde) over the mask engine
// Masks; another kind throws um::Error "Not implemented yet". Instantiated
// where the checkers' definitions are included.
template <class Masks>
boost::shared_ptr<um::easy::CheckFactoryI> CreateCheckFactoryOver(int checkerKind) {
  switch (checkerKind) {
    case 0:
      return boost::shared_ptr<um::easy::CheckFactoryI>(new ZEVCheckFactory<Masks>());
    case 1:
      return boost::shared_ptr<um::easy::CheckFactoryI>(new DarEdeCheckFactory<Masks>());
    default:
      throw um::Error("Not implemented yet");
  }
}

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_FACTORY_CHECK_FACTORY_FAMILY_H_