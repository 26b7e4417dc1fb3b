/*
 * Builds the HTML test pages and their response header by joining fixed text. Page writes the
 * Russian page in UTF-8, and both encodings come from it, so they differ only in bytes and in the
 * charset tag. LargePage makes its own document from numbered rows.
 */
#include "tests/support/content/content_pages.h"

#include <memory>

#include "tests/support/icu/charset_conversion.h"

namespace rzk::test {
namespace {

constexpr char kText[] =
    "Организация проведения азартных игр в казино осуществляется в соответствии с требованиями "
    "законодательства на территории страны. Состояние настольных игр и игровых автоматов "
    "проверяется по новым правилам, установленным для всех игорных заведений. Участие в "
    "турнирах по покеру возможно только после регистрации и подтверждения возраста. Правила "
    "проведения турниров опубликованы на странице нашего клуба. Получение выигрыша "
    "производится по предъявлении документов. Посетители должны соблюдать правила поведения "
    "и требования безопасности. ";

constexpr char kEnglish[] =
    "The casino opens at noon; tables for poker and roulette are listed on the board by the "
    "door, and the rules of every game are posted beside it. ";

// An empty metaCharset leaves the charset tag out altogether, giving a page that says nothing
// about its encoding. The tcx-cat tag is written in either case.
std::string Page(std::string_view metaCharset) {
  std::string page = "<html><head><title>Правила посещения</title>\n";
  if (!metaCharset.empty()) {
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    page += metaCharset;
    page += "\">\n";
  }
  page += "<meta name=\"tcx-cat\" content=\"30:99:2\">\n</head>\n<body><div>\n<p>";
  page += kText;
  page += "</p>\n<p>";
  page += kText;
  page += "</p>\n</div></body></html>\n";
  return page;
}

}  // namespace

std::string RussianPageUtf8(std::string_view metaCharset) { return Page(metaCharset); }

std::string RussianPage1251(bool withMeta) {
  // The tag names windows-1251 while the text is still UTF-8; the conversion below makes the two
  // agree.
  const std::string page = Page(withMeta ? "windows-1251" : "");
  std::unique_ptr<icu::CharsetConversion> conversion;
  std::string converted;
  if (icu::CharsetConversion::Create("utf-8", "windows-1251", &conversion) != icu::Status::kOk ||
      conversion->Convert(page, true, &converted) != icu::Status::kOk) {
    // A failed conversion gives an empty page, never a partly converted one.
    return {};
  }
  return converted;
}

std::string ResponseHeader(std::string_view contentType, std::size_t length) {
  std::string header = "HTTP/1.1 200 OK\r\nContent-Type: ";
  header += contentType;
  header += "\r\nContent-Length: ";
  header += std::to_string(length);
  header += "\r\n\r\n";
  return header;
}

std::string LargePage(std::size_t size) {
  std::string page = "<html><head><title>Большая страница</title></head>\n<body>\n";
  // Size is tested before each row, so the page reaches at least `size` bytes and passes it by
  // less than one row plus the closing tags. Size 0 gives a page without rows. Even rows are
  // Russian, odd ones English.
  for (int i = 0; page.size() < size; ++i) {
    page += "<div class=\"row\"><p>";
    page += (i % 2 == 0) ? kText : kEnglish;
    page += "</p><a href=\"/page/";
    page += std::to_string(i);
    page += "\">далее</a></div>\n";
  }
  page += "</body></html>\n";
  return page;
}

}  // namespace rzk::test
