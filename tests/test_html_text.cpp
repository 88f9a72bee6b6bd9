// Script text to HTML and HTML to plain text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "htmlview/html_text.h"
#include "platform/memory.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string kHead = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const std::string kBom = "\xEF\xBB\xBF";

TEST(HtmlText, IsHtmlText) {
  struct Case {
    std::string text;
    bool html;
  };
  const Case cases[] = {
      {"a</b>", true},
      {"a<b>c", false},
      {"x</", false},
      {"</>", true},
      {"</" + std::string(17, 'x') + ">", true},
      {"</" + std::string(18, 'x') + ">", false},
      {"</" + std::string(30, 'x') + "></i>", true},
      {"< /b>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zol::IsHtmlText(c.text.c_str()), c.html) << c.text;
}

std::string PlainToHtml(const std::string& text) {
  std::vector<char> buffer(zol::HtmlBufferSize(text.size()));
  memcpy(buffer.data(), text.c_str(), text.size() + 1);
  zol::PlainTextToHtml(buffer.data());
  return buffer.data();
}

TEST(HtmlText, PlainTextToHtml) {
  struct Case {
    std::string text;
    std::string html;  // after the style block
  };
  const Case cases[] = {
      {"a  b", "a &nbsp;b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {"  a", "&nbsp;&nbsp;a"},  // indentation stays
      // every line end is a break, LF alone too, and blank lines stay
      {"a\r\nb", "a<br>b"},
      {"a\nb", "a<br>b"},
      {"a\r\n\r\nb", "a<br><br>b"},
      {"a\n\n\nb", "a<br><br><br>b"},
      {"1. x\r\n 2. y", "1. x<br>&nbsp;2. y"},
      // every character is kept: markup characters are escaped
      {"<x> & y", "&lt;x&gt; &amp; y"},
      {"see <https://www.gnu.org/licenses/>.", "see &lt;https://www.gnu.org/licenses/&gt;."},
      {"&amp;", "&amp;amp;"},
      // the break the script puts between Text pieces stays a break
      {"a<br>b<BR>", "a<br>b<br>"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainToHtml(c.text), kStyle + c.html) << c.text;
  // The worst case fills the buffer's promise: spaces all through.
  std::string spaces(1000, ' ');
  std::string html = PlainToHtml(spaces);
  EXPECT_EQ(html.size(), kStyle.size() + 1000 * 6);
}

std::string Document(const std::string& text, bool utf8) {
  void* document = zol::BuildHtmlDocument(text.c_str(), utf8);
  if (document == nullptr) return "<null>";
  std::string result = zol::LockHtmlDocument(document);
  zol::UnlockHtmlDocument(document);
  zol::FreeHtmlDocument(document);
  return result;
}

TEST(HtmlText, BuildHtmlDocument) {
  struct Case {
    std::string text;
    bool utf8;
    std::string document;
  };
  const std::string head = kHead + "utf-8\"></head>";
  const Case cases[] = {
      {"hello", true, kBom + kStyle + "<html>" + head + "hello</html>"},
      {"hello", false, kStyle + "<html>hello</html>"},
      {"  <HTML><body>x</body></html>", false, "<html><body>x</body></html>"},
      {"  <HTML><body>x</body></html>", true, kBom + "<html>" + head + "<body>x</body></html>"},
      {"<b>x</b>  y", false, "<html><b>x</b>  y</html>"},  // HTML keeps its spaces
      {"  a\r\n\r\nb", false, kStyle + "<html>&nbsp;&nbsp;a<br><br>b</html>"},
      // a plain text is escaped, never taken as the document's own markup
      {"<html>x & y", false, kStyle + "<html>&lt;html&gt;x &amp; y</html>"},
      // UTF-8 stays UTF-8 (Cyrillic and CJK cannot pass through an ANSI page)
      {"\xD0\x9B\xE4\xB8\xAD</b>", true, kBom + "<html>" + head + "\xD0\x9B\xE4\xB8\xAD</b></html>"},
      // ANSI to UTF-8: e-acute (0xE9) and the euro sign (0x80 in the ANSI page).
      {"caf\xE9 \x80", true,
       kBom + kStyle + "<html>" + head + "caf\xC3\xA9 \xE2\x82\xAC</html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Document(c.text, c.utf8), c.document) << c.text;
}

TEST(HtmlText, BuildHtmlDocumentZeroFilledToItsSize) {
  const std::string text = "abc";
  void* document = zol::BuildHtmlDocument(text.c_str(), false);
  ASSERT_NE(document, nullptr);
  const char* bytes = zol::LockHtmlDocument(document);
  size_t size = zol::HtmlBufferSize(text.size());
  size_t length = strlen(bytes);
  bool zeros = true;
  for (size_t i = length; i < size; i++) zeros = zeros && bytes[i] == 0;
  EXPECT_TRUE(zeros);
  zol::UnlockHtmlDocument(document);
  zol::FreeHtmlDocument(document);
}

std::string ToPlain(const std::string& text) {
  char* plain = zol::HtmlToPlainText(text.c_str());
  if (plain == nullptr) return "<null>";
  std::string result = plain;
  zol::MemFree(plain);
  return result;
}

TEST(HtmlText, HtmlToPlainText) {
  struct Case {
    std::string html;
    std::string plain;
  };
  const Case cases[] = {
      {"<p>a</p><br>b", "a\r\n\r\n\r\nb"},
      {"<b>x &amp; y</b>", "x y"},
      {"<i>a & b</i>", "a & b"},
      {"<i>a &" + std::string(18, 'x') + ";</i>", "a "},
      {"<i>a &" + std::string(19, 'x') + ";</i>", "a &" + std::string(19, 'x') + ";"},
      {"<STYLE>p{x:1}</Style>text</p>", "text\r\n\r\n"},
      {"<style>never closed</p>", ""},
      {"a<BR>b</P>", "a\r\nb\r\n\r\n"},
      {"line\r\none</b>", "line one"},  // HTML: line ends are blanks
      {"two\r\n  lines  here<i>", "two\r\n lines here"},  // plain: breaks stay
      {"  lead</b>", " lead"},
      {"a<unclosed tag", "a"},
      {"a &amp; b<b>", "a &amp; b"},  // plain text keeps its entities
  };
  for (const Case& c : cases) EXPECT_EQ(ToPlain(c.html), c.plain) << c.html;
}

}  // namespace
