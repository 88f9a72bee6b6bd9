// A script text as styled blocks, for views without a browser: the rich-edit
// control of the dialogs and the terminal. HTML texts are read in a common
// subset (b/strong, i/em, u, h1-h3, p, br, ul/ol/li, a, pre and the usual
// entities); plain texts keep every character, their line breaks, blank
// lines and indentation. Pure: text in, blocks out. Texts are UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zol {

// Strings of this layer. Their own allocator type keeps the string code in
// the module's own build (no exceptions): the standard library's prebuilt
// RichString would bring its unwinder and threads library along.
template <typename T>
struct TextAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TextAllocator<U>;
  };
  TextAllocator() = default;
  template <typename U>
  TextAllocator(const TextAllocator<U>&) {}
};
using RichString = std::basic_string<char, std::char_traits<char>, TextAllocator<char>>;
using RichWideString = std::basic_string<wchar_t, std::char_traits<wchar_t>, TextAllocator<wchar_t>>;

enum RunStyle : uint8_t {
  kRunBold = 1,
  kRunItalic = 2,
  kRunUnderline = 4,
  kRunFixed = 8,  // fixed-pitch font (pre)
  kRunLink = 16,  // the text of a link (shown underlined); its address
                  // follows as a plain run " <address>" unless the text is it
};

struct TextRun {
  RichString text;  // UTF-8; a line feed is a line break inside the block
  uint8_t style = 0;
};

enum class BlockKind : uint8_t {
  kParagraph,  // flowing text
  kHeading1,
  kHeading2,
  kHeading3,
  kListItem,   // marker and depth below
  kPreformatted,  // lines as written, not wrapped
  kLine,       // one line of a plain text: wrapped under its own indentation
};

struct TextBlock {
  BlockKind kind = BlockKind::kParagraph;
  bool gapBefore = false;  // a blank line in front (not before the first block)
  int depth = 0;           // list nesting: 1 for an item of an outer list
  RichString marker;      // "\u2022" for a bullet, "3." for a number, else empty
  std::vector<TextRun> runs;
};

using RichText = std::vector<TextBlock>;

// Blocks of `text` (UTF-8). HTML when IsHtmlText says so, plain otherwise.
RichText ParseRichText(const char* text);
// The HTML subset, whatever the text looks like.
RichText ParseHtmlSubset(const char* text);
// Plain text: one kLine block per line (LF or CR LF); "<br>" (the break the
// script puts between Text pieces) also ends a line; nothing else changes.
RichText ParsePlainText(const char* text);

// All the text of the blocks, lines joined by "\n" (tests, plain controls):
// markers in front of their items, blank lines where gaps are, links followed
// by their address in angle brackets.
RichString RichTextToPlain(const RichText& blocks);

}  // namespace zol
