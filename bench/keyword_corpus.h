// Real English text for the keyword benchmarks, read from the machine's
// documentation files on first use and kept in memory (nothing is cached on
// disk).
//
// Sources, in this order, each file read once (gzip files through zlib) and
// files with the same content taken once (the GPL is copied into hundreds of
// packages): the books and manuals that `scripts/setup.sh --bench` installs
// (the Jargon File, the Debian Reference, the GNU coding standards and
// maintainers' guide, the fortune cookie files), /usr/share/common-licenses,
// the info manuals, the packages' copyright files (at most a quarter of the
// text: they repeat license terms), their READMEs, NEWS, plain text, Markdown
// and reStructuredText files, and last their changelogs, until kCorpusBytes
// are gathered. No file gives more than kFileBytes, files with a
// NUL byte are skipped, and paths are taken in sorted order, so one machine
// always yields the same text.
//
// Normalisation: ASCII letters are lower-cased; every run of bytes up to 0x20
// and of 0x7F becomes one space; punctuation and the bytes of multi-byte
// UTF-8 characters stay as they are. So words are separated by single spaces,
// as the keyword matcher expects, and punctuation stays glued to the words,
// as in the page texts the engine scans.
//
// Thread safety: KeywordCorpus and DictionaryWords build their data on first
// call (thread-safe static initialisation) and only read it afterwards.
// Allocation failures throw std::bad_alloc; unreadable files are skipped.
#ifndef RZK_BENCH_KEYWORD_CORPUS_H_
#define RZK_BENCH_KEYWORD_CORPUS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rzk::bench {

inline constexpr size_t kCorpusBytes = size_t{16} << 20;
inline constexpr size_t kFileBytes = size_t{2} << 20;
// The engine's cap on one response text.
inline constexpr size_t kPieceBytes = size_t{1} << 20;

struct TextCorpus {
  std::string text;  // normalised; no leading or trailing space
  // Consecutive pieces of `text` of at most kPieceBytes each, cut at spaces
  // (the space between two pieces belongs to neither).
  std::vector<std::string_view> pieces;
  size_t files = 0;  // files that contributed text
};

// The corpus; its text is shorter than kCorpusBytes only when the machine
// lacks the documentation files.
const TextCorpus& KeywordCorpus();

// /usr/share/dict/words (installed by `scripts/setup.sh --bench`), lower-cased,
// only the words of 3 or more letters a-z, without repeats, in sorted order;
// empty when the file is missing.
const std::vector<std::string>& DictionaryWords();

// Normalises `raw` as described above and appends it to `out`, separated
// from earlier text by one space; appends at most `limit` bytes, cut at a
// space.
void AppendNormalised(std::string_view raw, size_t limit, std::string& out);

}  // namespace rzk::bench

#endif  // RZK_BENCH_KEYWORD_CORPUS_H_
