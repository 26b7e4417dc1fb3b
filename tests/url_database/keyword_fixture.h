// A database loaded from writer images for keyword tests: recording mask
// engines stand in for the real ones, URL data and keywords are loaded, and
// Match renders every hit as "category/weight text@offset".

#ifndef RZK_TESTS_URL_DATABASE_KEYWORD_FIXTURE_H_
#define RZK_TESTS_URL_DATABASE_KEYWORD_FIXTURE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/db/database.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/keyword/keyword_trie.h"

namespace rzk::test {

inline std::string Render(const um::easy::KeywordMatch& m) {
  return std::to_string(m.category) + "/" + std::to_string(m.weight) + " " + m.text + "@" +
         std::to_string(m.offset);
}

inline std::vector<std::string> RenderAll(const std::vector<um::easy::KeywordMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(Render(m));
  return out;
}

class KeywordDatabase {
 public:
  KeywordDatabase() : database_(false) { rzk::test::AttachRecordingEngines(database_); }

  um::db::LoadResult Load(const std::string& image) {
    return database_.Load(rzk::test::MakeFile(image), um::db::LoadURLData | um::db::LoadKeywords);
  }
  um::db::LoadResult Commit() { return database_.Commit(); }

  um::db::Database& database() { return database_; }
  const um::db::KeywordTrie& trie() const { return database_.keywordTrie(); }

  // Hits over `text` as a new matcher finds them: by the word path when the
  // trie has its index, through the transition table when it has one.
  std::vector<std::string> Match(std::string_view text) const { return MatchOver(trie(), text); }
  // The same by walking the packed nodes only.
  std::vector<std::string> MatchByNodes(std::string_view text) const {
    return MatchOver(Variant(true, false), text);
  }
  // By the automaton over every byte, without the word path: through the
  // table, or the packed nodes only.
  std::vector<std::string> MatchByAutomaton(std::string_view text, bool nodes_only = false) const {
    return MatchOver(Variant(nodes_only, true), text);
  }
  // The trie without its word path, its transition table rebuilt with
  // compact records (as a large set gets it) or without its report lists
  // (so that outputs are found along the failure chains).
  um::db::KeywordTrie CompactTableVariant() const {
    um::db::KeywordTrie copy = Variant(false, true);
    copy.transitions = um::db::KeywordTrie::BuildTransitions(
        copy.nodes, copy.outputs, um::db::KeywordTrie::kMaxTransitionEntries, 0);
    return copy;
  }
  um::db::KeywordTrie ChainVariant() const {
    um::db::KeywordTrie copy = Variant(false, true);
    copy.transitions.report_of.clear();
    copy.transitions.reports.clear();
    return copy;
  }
  // Hits over `text` by a new matcher over `trie` (one of the variants).
  std::vector<std::string> MatchWith(const um::db::KeywordTrie& trie, std::string_view text) const {
    return MatchOver(trie, text);
  }

  // By one matcher kept across calls, so that its piece cache carries over.
  std::vector<std::string> MatchReused(std::string_view text) {
    if (!reused_) {
      reused_ = std::make_unique<anon::easy::DarEdeKeywordMatcher>(trie(),
                                                                   database_.categoryWeightSets());
    }
    return RenderAll(*reused_->Match(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<uint32_t>(text.size())));
  }

 private:
  um::db::KeywordTrie Variant(bool nodes_only, bool no_word_path) const {
    um::db::KeywordTrie copy = trie();
    if (nodes_only) {
      copy.transitions.table.clear();
      copy.transitions.positions.clear();
      copy.transitions.compact.clear();
    }
    if (no_word_path) {
      copy.words.usable = false;
      // A set the word path serves has no transitions of its own.
      if (!nodes_only && copy.transitions.empty()) {
        copy.transitions = um::db::KeywordTrie::BuildTransitions(
            copy.nodes, copy.outputs, um::db::KeywordTrie::kMaxTransitionEntries);
      }
    }
    return copy;
  }
  std::vector<std::string> MatchOver(const um::db::KeywordTrie& trie, std::string_view text) const {
    anon::easy::DarEdeKeywordMatcher matcher(trie, database_.categoryWeightSets());
    return RenderAll(*matcher.Match(reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<uint32_t>(text.size())));
  }

  um::db::Database database_;
  std::unique_ptr<anon::easy::DarEdeKeywordMatcher> reused_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_URL_DATABASE_KEYWORD_FIXTURE_H_