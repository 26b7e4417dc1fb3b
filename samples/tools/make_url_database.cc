// Builds a "DOZO" URL and keyword database image from its text source:
//   rzk_make_url_database SOURCE OUTPUT [--gzip]
//
// The source has one entry a line, "#" starting a comment:
//   host       HOST                CATEGORY:WEIGHT...   black host key
//   url        HOST/PATH           CATEGORY:WEIGHT...   black URL key
//   mask       MASK                CATEGORY:WEIGHT...   black URL mask
//   white      HOST or HOST/PATH                         white URL key
//   white-mask MASK                                      white URL mask
//   keyword    WORD                CATEGORY:WEIGHT...   keyword
// A pattern with blanks is written in double quotes. Categories and weights
// are 0 to 255. With --gzip the image is written as one gzip member.

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/mask_section.h"

// The image writers of the test support.
namespace dozo = rzk::test;

namespace {

// Thrown for a faulty entry or a zlib error and caught in main, which turns it into a message and
// exit code 1.
struct Failure {
  std::string message;
};

bool ParseByte(const std::string& text, uint8_t* value) {
  // Three digits at the most keep the sum at 999 or below, so it cannot overflow before the range
  // check. "007" gives 7, "256" passes here and fails the check below.
  if (text.empty() || text.size() > 3) return false;
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 255) return false;
  *value = static_cast<uint8_t>(number);
  return true;
}

// Reads the words from index `first` on as pairs, keeping their order. One bad word rejects the
// whole entry.
std::vector<dozo::CategoryPair> ParsePairs(const std::vector<std::string>& words, size_t first) {
  std::vector<dozo::CategoryPair> pairs;
  for (size_t i = first; i < words.size(); ++i) {
    const size_t colon = words[i].find(':');
    dozo::CategoryPair pair;
    // "12:34" splits at index 2 into 12 and 34. The split is at the first colon, so "1:2:3" fails
    // because "2:3" is not a number.
    if (colon == std::string::npos || !ParseByte(words[i].substr(0, colon), &pair.first) ||
        !ParseByte(words[i].substr(colon + 1), &pair.second)) {
      throw Failure{"\"" + words[i] + "\" is not CATEGORY:WEIGHT"};
    }
    pairs.push_back(pair);
  }
  if (pairs.empty()) throw Failure{"the entry names no CATEGORY:WEIGHT"};
  return pairs;
}

// Feeds entries one by one into a single image writer. Black entries carry the link of a category
// set, which Link creates on first use; white entries carry none.
class Builder {
 public:
  // Needs at least one word, since the kind is read before the size is checked; main skips empty
  // lines for that reason.
  void Add(const std::vector<std::string>& words) {
    const std::string& kind = words[0];
    if (words.size() < 2) throw Failure{"the entry has no pattern"};
    const std::string& pattern = words[1];
    if (kind == "white" || kind == "white-mask") {
      if (words.size() != 2) throw Failure{"a white entry takes no categories"};
      if (kind == "white") {
        writer_.AddWhiteHash(pattern);
      } else {
        dozo::AddWhiteMask(writer_, pattern);
      }
      return;
    }
    // The categories are parsed before the kind is looked at, so an unknown kind without pairs is
    // reported as lacking categories.
    const uint16_t link = Link(ParsePairs(words, 2));
    if (kind == "host") {
      if (pattern.find('/') != std::string::npos) throw Failure{"a host has no path"};
      writer_.AddBlackHash(pattern, link);
    } else if (kind == "url") {
      writer_.AddBlackHash(pattern, link);
    } else if (kind == "mask") {
      dozo::AddBlackMask(writer_, pattern, link);
    } else if (kind == "keyword") {
      dozo::AddKeyword(writer_, pattern, link);
    } else {
      throw Failure{"unknown kind \"" + kind + "\""};
    }
  }

  std::string Image() const { return writer_.Build(); }

 private:
  // One category set per distinct list.
  uint16_t Link(const std::vector<dozo::CategoryPair>& pairs) {
    // The key is the list in its written order: "1:5 2:7" on two lines shares one set, while "2:7
    // 1:5" gets a set of its own.
    const auto found = sets_.find(pairs);
    if (found != sets_.end()) return found->second;
    const uint16_t link = writer_.AddSet(pairs);
    sets_.emplace(pairs, link);
    return link;
  }

  dozo::ImageWriter writer_;
  std::map<std::vector<dozo::CategoryPair>, uint16_t> sets_;
};

// The line's words: runs of non-blanks, or a double-quoted text (blanks
// kept, no escapes).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    // Carriage return counts as a blank, so a source with CRLF line ends leaves no stray byte in
    // the last word.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      // The search starts behind the opening quote. An empty pair of quotes yields an empty word,
      // and text directly after the closing quote starts a new word.
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw Failure{"a quoted text has no closing quote"};
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
        ++end;
      }
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Packs everything with a single deflate call, which works because the output buffer is sized for
// the worst case beforehand.
std::string GzipOf(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw Failure{"zlib cannot start"};
  }
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  // total_out is read while the stream is still alive, and the stream is released before the
  // status check, so the throw does not leak it.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw Failure{"zlib cannot pack the image"};
  return out;
}

}  // namespace

// Exits with 2 on wrong usage, 1 on a failed read, entry or write, and 0 on success. The first bad
// line ends the run.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--gzip")) {
    std::cerr << "usage: " << argv[0] << " SOURCE OUTPUT [--gzip]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
    return 1;
  }
  Builder builder;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The comment is cut before the words are split, so a "#" inside double quotes ends the line
    // too, and the quote then counts as unclosed.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    try {
      const std::vector<std::string> words = Words(line);
      // Blank and comment-only lines are skipped but still counted, which keeps the line numbers
      // in messages true to the source.
      if (words.empty()) continue;
      builder.Add(words);
    } catch (const Failure& failure) {
      std::cerr << argv[1] << ":" << number << ": " << failure.message << "\n";
      return 1;
    } catch (const std::exception& error) {
      std::cerr << argv[1] << ":" << number << ": " << error.what() << "\n";
      return 1;
    }
  }
  try {
    std::string image = builder.Image();
    if (argc == 4) image = GzipOf(image);
    // Opened only once the image is complete, so an error in the source leaves an existing output
    // file as it was.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes; checking the stream only afterwards catches a write that
    // fails this late.
    out.close();
    if (!out) {
      std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const Failure& failure) {
    std::cerr << argv[0] << ": " << failure.message << "\n";
    return 1;
  }
  return 0;
}
