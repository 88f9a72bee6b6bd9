// Script texts as styled blocks: the HTML subset and plain text kept as written.
#include <gtest/gtest.h>

#include <string>

#include "htmlview/rich_text.h"

namespace zol {
namespace {

// One line per block: "[kind depth marker gap] runs", runs as text with
// their style letters in braces (b i u f l).
std::string Describe(const RichText& blocks) {
  static const char* kKinds[] = {"p", "h1", "h2", "h3", "li", "pre", "line"};
  std::string out;
  for (const TextBlock& block : blocks) {
    out += "[";
    out += kKinds[int(block.kind)];
    if (block.depth > 0) out += " " + std::to_string(block.depth);
    if (!block.marker.empty()) out += " " + std::string(block.marker.c_str());
    if (block.gapBefore) out += " gap";
    out += "]";
    for (const TextRun& run : block.runs) {
      std::string flags;
      if (run.style & kRunBold) flags += 'b';
      if (run.style & kRunItalic) flags += 'i';
      if (run.style & kRunUnderline) flags += 'u';
      if (run.style & kRunFixed) flags += 'f';
      if (run.style & kRunLink) flags += 'l';
      std::string text = run.text.c_str();
      out += flags.empty() ? text : "{" + flags + ":" + text + "}";
    }
    out += "\n";
  }
  return out;
}

TEST(RichText, HtmlSubsetTable) {
  struct Case {
    const char* html;
    const char* blocks;
  } cases[] = {
      // inline styles, nested and both spellings; blanks and line ends collapse
      {"a <b>bold <i>both</i></b>\n  <em>it</em> <strong>s</strong> <u>u</u></p>",
       "[p]a {b:bold }{bi:both}{i: it} {b:s} {u:u}\n"},
      // headings are bold blocks with gaps; paragraphs are separated by a gap
      {"<h1>One</h1><h2>Two</h2><h3>Three</h3><p>x</p><p>y</p>",
       "[h1]{b:One}\n[h2 gap]{b:Two}\n[h3 gap]{b:Three}\n[p gap]x\n[p gap]y\n"},
      // a break inside a paragraph is a line break, not a new block
      {"one<br>two<BR/>three</p>", "[p]one\ntwo\nthree\n"},
      // bullets and numbers, nesting, items without closing tags
      {"<ul><li>a</li><li>b<ol><li>c<li>d</ol></li></ul>after</p>",
       "[li 1 \xE2\x80\xA2]a\n[li 1 \xE2\x80\xA2]b\n[li 2 1.]c\n[li 2 2.]d\n[p gap]after\n"},
      // a paragraph that opens an item is the item's text (its end leaves a gap)
      {"<ol><li><p>first</p></li><li>second</li></ol>", "[li 1 1.]first\n[li 1 2. gap]second\n"},
      // a link: underlined text, then its address; a bare address once
      {"see <a href=\"https://example.org/x?a=1&amp;b=2\">the site</a>.</p>",
       "[p]see {l:the site} <https://example.org/x?a=1&b=2>.\n"},
      {"<a href='https://example.org/'>https://example.org/</a></p>", "[p]{l:https://example.org/}\n"},
      {"<a href=\"mailto:me@example.org\">me@example.org</a></p>", "[p]{l:me@example.org}\n"},
      // pre keeps blanks and line ends (not the first line end), fixed pitch
      {"<pre>\n  x  y\n\tz</pre>after</p>", "[pre]{f:  x  y\n\tz}\n[p gap]after\n"},
      // entities, named and numeric; unknown and unterminated ones stay
      {"&amp; &lt;&gt; &quot;q&quot; a&nbsp;b &#1051;&#x3A9; &#x1F600; &bogus; & x &#xD800;</p>",
       "[p]& <> \"q\" a\xC2\xA0" "b \xD0\x9B\xCE\xA9 \xF0\x9F\x98\x80 &bogus; & x \xEF\xBF\xBD\n"},
      // style, script, title and comments are not shown; unknown tags vanish
      {"<html><head><title>T</title><style>b{x}</style></head><body><!-- c --><span>s</span>"
       "<script>if (a<b) x();</script></body></html>",
       "[p]s\n"},
      // a '<' that opens no tag is text
      {"1 < 2 and 3 <= 4</p>", "[p]1 < 2 and 3 <= 4\n"},
      // the built-in help text: bullets with blank lines between them
      {" <ul><li>Press <b>Install</b> button.</li><br><br> <li>Use <b>Browse</b>.</lI></ul>",
       "[li 1 \xE2\x80\xA2]Press {b:Install} button.\n[li 1 \xE2\x80\xA2 gap]Use {b:Browse}.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(Describe(ParseHtmlSubset(c.html)), c.blocks);
  }
}

TEST(RichText, PlainTextKeepsEveryCharacterAndLine) {
  // A licence as written: angle-bracketed addresses, '&', numbered lines,
  // blank lines (LF and CR LF mixed) and indentation.
  const char* licence =
      "Terms & conditions\r\n"
      "\r\n"
      "  1. Use it.\n"
      "  2. See <https://www.gnu.org/licenses/>.\r\n"
      "\n"
      "\n"
      "Contact: <me@example.org>\n";
  RichText blocks = ParseRichText(licence);
  EXPECT_EQ(Describe(blocks),
            "[line]Terms & conditions\n[line]\n[line]  1. Use it.\n"
            "[line]  2. See <https://www.gnu.org/licenses/>.\n[line]\n[line]\n"
            "[line]Contact: <me@example.org>\n");
  EXPECT_EQ(std::string(RichTextToPlain(blocks).c_str()),
            "Terms & conditions\n\n  1. Use it.\n  2. See <https://www.gnu.org/licenses/>.\n\n\n"
            "Contact: <me@example.org>");
  // The break the script puts between Text pieces ends a line.
  EXPECT_EQ(Describe(ParseRichText("a<br>b<Br>")), "[line]a\n[line]b\n");
}

TEST(RichText, PlainRenderingOfHtml) {
  RichText blocks = ParseRichText(
      "<h2>Title</h2><p>Text with <a href=\"https://x.org/\">link</a>.</p><ul><li>one</li><li>two<ol><li>n</li></ol>"
      "</li></ul>");
  EXPECT_EQ(std::string(RichTextToPlain(blocks).c_str()),
            "Title\n\nText with link <https://x.org/>.\n\n\xE2\x80\xA2 one\n\xE2\x80\xA2 two\n  1. n");
}

}  // namespace
}  // namespace zol
