/*
 * Gathers documentation files installed on the machine into one normalised text for benchmarks,
 * with a word list beside it. BuildCorpus goes through the sources in order, skips unreadable,
 * binary and repeated files, and has AppendNormalised add the rest within limits per file, per
 * source and for the whole corpus; Pieces then cuts the finished text into views. A missing
 * directory or dictionary gives less text rather than an error, so the content depends on the
 * machine. KeywordCorpus and DictionaryWords do their reading on the first call and return the
 * same object afterwards.
 */
#include "bench/keyword_corpus.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>
#include <unordered_set>

namespace rzk::bench {
namespace {

namespace fs = std::filesystem;

// A file that inflates to more than this is read only this far.
constexpr size_t kMaxRawBytes = size_t{16} << 20;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test must come first: with a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The file name, lower-cased, without a ".gz" suffix.
std::string BaseName(const fs::path& path) {
  std::string name = Lower(path.filename().string());
  if (EndsWith(name, ".gz")) name.resize(name.size() - 3);
  return name;
}

// Regular files (symbolic links followed) under `dir` whose path satisfies
// `keep`, sorted.
std::vector<std::string> Files(const fs::path& dir, bool recursive,
                               const std::function<bool(const fs::path&)>& keep) {
  std::vector<std::string> files;
  // With an error code the iterators don't throw: a missing directory gives an empty list, and an
  // error midway ends the walk but keeps the files found so far.
  std::error_code error;
  const auto add = [&](const fs::directory_entry& entry) {
    // Kept apart from the walk's error, so an entry whose status can't be read is skipped without
    // ending the walk.
    std::error_code status_error;
    if (entry.is_regular_file(status_error) && keep(entry.path())) {
      files.push_back(entry.path().string());
    }
  };
  if (recursive) {
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) add(*it);
  } else {
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) add(*it);
  }
  // Directory order is unspecified; sorting gives the same corpus on each run over the same files.
  std::sort(files.begin(), files.end());
  return files;
}

// One kind of source file, and how much text it may give in all.
struct Source {
  std::vector<std::string> files;
  size_t bytes = kCorpusBytes;
};

// The corpus's sources, in the order they are taken.
std::vector<Source> Sources() {
  std::vector<Source> sources;
  Source books;
  books.files = {
      "/usr/share/doc/jargon-text/jargon.txt.gz",
      "/usr/share/debian-reference/debian-reference.en.txt.gz",
      "/usr/share/doc/gnu-standards/standards.text.gz",
      "/usr/share/doc/gnu-standards/maintain.text.gz",
  };
  // Fortune files; their indexes end in .dat, their UTF-8 twins in .u8.
  for (std::string& file : Files("/usr/share/games/fortunes", false, [](const fs::path& path) {
         return path.filename().string().find('.') == std::string::npos;
       })) {
    books.files.push_back(std::move(file));
  }
  sources.push_back(std::move(books));
  sources.push_back(
      {Files("/usr/share/common-licenses", false, [](const fs::path&) { return true; })});
  sources.push_back({Files("/usr/share/info", false, [](const fs::path& path) {
    return BaseName(path).find(".info") != std::string::npos;
  })});
  // Copyright files hold much license text: they give at most a quarter.
  sources.push_back({Files("/usr/share/doc", true,
                           [](const fs::path& path) { return BaseName(path) == "copyright"; }),
                     kCorpusBytes / 4});
  // This can list a file again, such as jargon.txt.gz from the first source; BuildCorpus drops the
  // repeat by its content.
  sources.push_back({Files("/usr/share/doc", true, [](const fs::path& path) {
    const std::string name = BaseName(path);
    // rfind with position 0 can match only at the start, so these are prefix tests.
    return name.rfind("readme", 0) == 0 || name.rfind("news", 0) == 0 || EndsWith(name, ".txt") ||
           EndsWith(name, ".text") || EndsWith(name, ".md") || EndsWith(name, ".rst");
  })});
  sources.push_back({Files("/usr/share/doc", true, [](const fs::path& path) {
    return BaseName(path).rfind("changelog", 0) == 0;
  })});
  return sources;
}

// The inflated bytes of a file (zlib reads plain files as they are); false
// when the file can't be read.
bool ReadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  bool ok = true;
  while (bytes.size() < kMaxRawBytes) {
    const int got = gzread(file, buffer, sizeof buffer);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  gzclose(file);
  // The last read may start just below the limit and run past it.
  if (bytes.size() > kMaxRawBytes) bytes.resize(kMaxRawBytes);
  return ok;
}

std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = pos + kPieceBytes;
    if (end >= text.size()) {
      pieces.push_back(text.substr(pos));
      break;
    }
    // The space may lie at `end` itself, so a piece can be exactly kPieceBytes long. If that were
    // 10, "alpha beta gamma" would give "alpha beta" and "gamma", the space between them dropped.
    const size_t cut = text.rfind(' ', end);
    // No space inside this piece: the word is cut at the size limit. Using an earlier space
    // instead would move `pos` backwards and the loop would not end.
    if (cut == std::string_view::npos || cut <= pos) {
      pieces.push_back(text.substr(pos, kPieceBytes));
      pos = end;
    } else {
      pieces.push_back(text.substr(pos, cut - pos));
      pos = cut + 1;
    }
  }
  return pieces;
}

TextCorpus BuildCorpus() {
  TextCorpus corpus;
  corpus.text.reserve(kCorpusBytes);
  std::unordered_set<size_t> seen;
  std::string raw;
  for (const Source& source : Sources()) {
    const size_t end = std::min(kCorpusBytes, corpus.text.size() + source.bytes);
    for (const std::string& path : source.files) {
      // Besides skipping tiny remainders, this keeps the unsigned subtraction for `room` from
      // wrapping.
      if (corpus.text.size() + 64 > end) break;
      if (!ReadFile(path, raw) || raw.empty()) continue;
      if (std::memchr(raw.data(), 0, raw.size()) != nullptr) continue;
      if (!seen.insert(std::hash<std::string_view>()(raw)).second) continue;
      const size_t before = corpus.text.size();
      // One byte is held back for the space that AppendNormalised puts between files, which its
      // limit doesn't count.
      const size_t room = end - corpus.text.size() - (corpus.text.empty() ? 0 : 1);
      AppendNormalised(raw, std::min(kFileBytes, room), corpus.text);
      if (corpus.text.size() != before) ++corpus.files;
    }
  }
  // Done last, because the pieces point into corpus.text and an append that reallocated it would
  // leave them dangling.
  corpus.pieces = Pieces(corpus.text);
  return corpus;
}

std::vector<std::string> ReadDictionary() {
  std::ifstream in("/usr/share/dict/words");
  std::set<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    const std::string word = Lower(line);
    if (word.size() >= 3 &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      // The set sorts the words and merges those that differ only in case, such as "Polish" and
      // "polish".
      words.insert(word);
    }
  }
  return {words.begin(), words.end()};
}

}  // namespace

// Lower-cases ASCII letters and turns each run of blanks and control bytes into one space, keeping
// whole words within `limit`. " Foo\n\tBAR " becomes "foo bar"; with a limit of 5 the loop stops
// at "foo ba" and the cut leaves "foo".
void AppendNormalised(std::string_view raw, size_t limit, std::string& out) {
  std::string text;
  text.reserve(std::min(raw.size(), limit) + 1);
  bool gap = false;
  for (const char byte : raw) {
    const auto c = static_cast<unsigned char>(byte);
    if (c <= 0x20 || c == 0x7F) {
      // The space is written only when another byte follows, so neither leading nor trailing
      // blanks reach the text.
      gap = !text.empty();
      continue;
    }
    if (gap) {
      text += ' ';
      gap = false;
    }
    text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text.size() > limit) break;
  }
  if (text.size() > limit) {
    const size_t cut = text.rfind(' ', limit);
    // A first word longer than the limit leaves nothing, and `out` stays as it was.
    text.resize(cut == std::string::npos ? 0 : cut);
  }
  if (text.empty()) return;
  if (!out.empty()) out += ' ';
  out += text;
}

const TextCorpus& KeywordCorpus() {
  static const TextCorpus corpus = BuildCorpus();
  return corpus;
}

const std::vector<std::string>& DictionaryWords() {
  static const std::vector<std::string> words = ReadDictionary();
  return words;
}

}  // namespace rzk::bench
