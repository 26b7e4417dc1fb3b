// The URL check shared by both checker families: white URL hashes, white
// masks, the resolved names of an IP host, then the black side.
//
// kDarEde selects the family:
//   DarEde (true)  cuts the query off the canonical text; its black phase
//                  checks the URL and every resolved name and reports the
//                  matches of all of them.
//   ZEV (false)    keeps the query; its black phase stops at the first hit,
//                  the URL first, then the names in order.
// A hash hit on a target (the URL or one name) keeps that target's masks
// from running.
//
// The checker refers to the factory's committed database without owning it:
// the factory must outlive it. All working state is the checker's own, so
// any number of checkers run at once over one database; one checker serves
// one caller at a time. The result and its matches stay valid until the next
// Check or the checker's destruction. An exception (from the resolver, or
// memory exhaustion) leaves Check at once with the matches appended so far
// and verdict NotFound; the next Check starts clean.

#ifndef RZK_URL_DATABASE_CHECK_BASIC_URL_CHECKER_H_
#define RZK_URL_DATABASE_CHECK_BASIC_URL_CHECKER_H_

#include <string>
#include <vector>

#include "url_database/check/mask_run.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"
#include "url_database/hash/url_hash_walk.h"
#include "url_database/ip_resolver.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url/parsed_url.h"
#include "url_database/url_checker.h"
#include "url_database/url_match.h"

namespace anon {
namespace easy {

template <class Masks, bool kDarEde>
class BasicUrlChecker : public um::easy::URLCheckerI {
 public:
  explicit BasicUrlChecker(const um::db::Database& database)
      : masks_(database),
        walk_(database.whiteHashes(), database.blackHashes(), database.categoryWeightSets()) {
    result_.verdict = um::easy::NotFound;
    result_.matches = &matches_;
  }

  const um::easy::CheckResult* Check(const std::string& url,
                                     um::easy::IPResolverI* resolver) override {
    matches_.clear();
    result_.verdict = um::easy::NotFound;
    ProbeListGuard guard(walk_);
    result_.verdict = DoCheck(url, resolver);
    return &result_;
  }

 private:
  using Matches = std::vector<um::easy::URLMatch>;

  // Recorded probes point into url_'s text: they never outlive a check.
  struct ProbeListGuard {
    explicit ProbeListGuard(um::db::URLHashWalk& walk) : walk(walk) { walk.ClearProbes(); }
    ~ProbeListGuard() { walk.ClearProbes(); }
    um::db::URLHashWalk& walk;
  };

  uint32_t DoCheck(const std::string& text, um::easy::IPResolverI* resolver) {
    um::StringParsedURL parsed;
    um::StringParsedURL::Parse(parsed, text.begin(), text.end());
    if (parsed.Has(um::StringParsedURL::Property::ParseFailed)) throw um::Error("url parse error");
    url_.Build(parsed, /*cutQuery=*/kDarEde);

    const um::db::URLHashSet& white = walk_.white();
    const um::db::URLHashSet& black = walk_.black();

    // White: the URL's hashes, its masks, then every resolved name.
    walk_.SetCurrentSet(white);
    walk_.SetReplaySet(&black);
    if (walk_.WalkAndRecord(url_, matches_)) return um::easy::White;
    masks_.Select(/*black=*/false, url_);
    if (masks_.Run(url_, matches_)) return um::easy::White;

    std::vector<std::string> names;
    if (resolver != nullptr && parsed.Has(um::StringParsedURL::Property::IPHost)) {
      names = resolver->Resolve(url_.Slice(url_.hostOffset, url_.hostEnd));
    }
    for (const std::string& name : names) {
      SetName(name);
      if (walk_.Walk(white, name_, matches_)) return um::easy::White;
      if (masks_.Run(name_, matches_)) return um::easy::White;
    }

    // Black: the recorded keys of the URL, its masks, then the names.
    walk_.SetCurrentSet(black);
    bool hit = walk_.Replay(matches_);
    if (kDarEde) {
      // The name loop needs the black engine's path run even when the
      // replay found the URL.
      masks_.Select(/*black=*/true, url_);
      if (!hit) hit = masks_.Run(url_, matches_);
    } else {
      if (hit) return um::easy::Black;
      masks_.Select(/*black=*/true, url_);
      if (masks_.Run(url_, matches_)) return um::easy::Black;
    }
    for (const std::string& name : names) {
      SetName(name);
      bool nameHit = walk_.Walk(black, name_, matches_);
      if (!nameHit) nameHit = masks_.Run(name_, matches_);
      if (!kDarEde && nameHit) return um::easy::Black;
      hit = hit || nameHit;
    }
    return hit ? um::easy::Black : um::easy::NotFound;
  }

  // name_ := the resolved name in place of the URL's host, with its path.
  void SetName(const std::string& name) {
    name_.SetHost(name.data(), name.data() + name.size());
    name_.AppendPath(url_);
  }

  // A checker is made for each lookup: it stays under 1 KiB (the mask
  // matcher is held apart), so that glibc serves it from its per-thread
  // cache instead of sorting freed chunks on every allocation.
  MaskRun<Masks> masks_;
  um::db::URLHashWalk walk_;
  Matches matches_;
  um::easy::CheckResult result_;
  // Working texts, reused from check to check.
  um::CanonicalURL url_;
  um::CanonicalURL name_;
};

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_BASIC_URL_CHECKER_H_