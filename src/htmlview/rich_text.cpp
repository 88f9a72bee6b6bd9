// Script texts as styled blocks: the HTML subset and plain text.
#include "htmlview/rich_text.h"

#include "htmlview/html_text.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr size_t kMaxDepth = 8;        // list nesting counted; deeper lists stay at this depth
constexpr size_t kMaxEntity = 12;      // "&#x10FFFF;" and the longest names fit
constexpr size_t kMaxAttributeScan = 4096;

// Decimal digits of a positive value, e.g. 12 gives "12"; zero and negative values give "0".
RichString Number(int value) {
  char digits[16];
  size_t n = 0;
  unsigned v = value > 0 ? unsigned(value) : 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < sizeof(digits));
  RichString out;
  while (n > 0) out += digits[--n];
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }


// Compares without regard to ASCII case and never reads past p's terminator. `word` must already
// be lower case.
bool StartsNoCase(const char* p, const char* word) {
  for (; *word != 0; p++, word++)
    if (*p == 0 || LowerAscii(*p) != *word) return false;
  return true;
}

void AppendUtf8(RichString& out, uint32_t c) {
  // Zero, surrogates and values above 0x10FFFF are written as U+FFFD, e.g. "&#0;" or "&#xD800;".
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

// An entity at `p` ('&'): appends its character and returns the length used,
// or 0 when it is not one (the '&' is then an ordinary character).
size_t ReadEntity(const char* p, RichString& out) {
  // Looks at most kMaxEntity characters past the '&' for the ';', stopping early at a terminator,
  // another '&' or a blank. Without a ';' there, or with an empty name such as "&;", there is no
  // entity.
  size_t end = 1;
  while (end <= kMaxEntity && p[end] != 0 && p[end] != ';' && p[end] != '&' && !IsSpace(p[end])) end++;
  if (p[end] != ';' || end == 1) return 0;
  RichString name(p + 1, end - 1);
  uint32_t c = 0;
  // Numeric references take decimal digits, or hex digits after x or X, so "&#169;" and "&#xA9;"
  // both give 0xA9. Missing digits or any other character reject the entity.
  if (name[0] == '#') {
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    size_t i = hex ? 2 : 1;
    if (i >= name.size()) return 0;
    for (; i < name.size(); i++) {
      char d = name[i];
      uint32_t v;
      if (d >= '0' && d <= '9') v = uint32_t(d - '0');
      else if (hex && LowerAscii(d) >= 'a' && LowerAscii(d) <= 'f') v = uint32_t(LowerAscii(d) - 'a' + 10);
      else return 0;
      c = c * (hex ? 16 : 10) + v;
      if (c > 0x10FFFF) c = 0x110000;  // stays out of range, no overflow
    }
  } else if (name == "amp") c = '&';
  else if (name == "lt") c = '<';
  else if (name == "gt") c = '>';
  else if (name == "quot") c = '"';
  else if (name == "apos") c = '\'';
  else if (name == "nbsp") c = 0xA0;
  else if (name == "copy") c = 0xA9;
  else if (name == "reg") c = 0xAE;
  else if (name == "mdash") c = 0x2014;
  else if (name == "ndash") c = 0x2013;
  else if (name == "hellip") c = 0x2026;
  else return 0;
  AppendUtf8(out, c);
  return end + 1;
}

// Text with entities decoded (attribute values).
RichString DecodeEntities(const RichString& text) {
  RichString out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      size_t used = ReadEntity(text.c_str() + i, out);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

struct Tag {
  RichString name;  // lower case, without '/'
  bool closing = false;
  RichString href;
  const char* next = nullptr;  // after the '>'
};

// A tag at `p` ('<'); false when the '<' starts no tag (kept as text).
bool ReadTag(const char* p, Tag& tag) {
  // A '<' is a tag only when an ASCII letter or '!' follows, after an optional '/', so "a < b"
  // stays text. The name runs to a blank, '/' or '>' and is lowered, e.g. "<LI>" gives "li".
  const char* q = p + 1;
  if (*q == '/') {
    tag.closing = true;
    q++;
  }
  if (!((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '!')) return false;
  while (*q != 0 && *q != '>' && *q != '/' && !IsSpace(*q)) tag.name += LowerAscii(*q++);
  // Attributes: only href is used. Quoted values may hold '>'.
  size_t scanned = 0;
  // Each pass skips one blank or '/' or reads one attribute; an attribute without '=' takes no
  // value. A quoted value runs to its matching quote, even across '>'. The pass limit ends the
  // scan wherever it stands.
  while (*q != 0 && *q != '>' && scanned++ < kMaxAttributeScan) {
    if (IsSpace(*q) || *q == '/') {
      q++;
      continue;
    }
    RichString attribute;
    while (*q != 0 && *q != '=' && *q != '>' && !IsSpace(*q) && *q != '/') attribute += LowerAscii(*q++);
    while (IsSpace(*q)) q++;
    if (*q != '=') continue;
    q++;
    while (IsSpace(*q)) q++;
    RichString value;
    if (*q == '"' || *q == '\'') {
      char quote = *q++;
      while (*q != 0 && *q != quote) value += *q++;
      if (*q == quote) q++;
    } else {
      while (*q != 0 && *q != '>' && !IsSpace(*q)) value += *q++;
    }
    // Only href is kept, with entities decoded: "a?x=1&amp;y=2" gives "a?x=1&y=2". A later href
    // replaces an earlier one.
    if (attribute == "href") tag.href = DecodeEntities(value);
  }
  tag.next = *q == '>' ? q + 1 : q;
  return true;
}

class HtmlReader {
 public:
  // Reads the text once. Comments are skipped, tags go to OnTag, and entities and characters go to
  // PutText. Outside pre, a run of blanks becomes one pending space that is written only before
  // following text.
  RichText Read(const char* text) {
    const char* p = text;
    while (*p != 0) {
      if (*p == '<') {
        if (StartsNoCase(p, "<!--")) {
          const char* end = p + 4;
          while (*end != 0 && !(end[0] == '-' && end[1] == '-' && end[2] == '>')) end++;
          p = *end != 0 ? end + 3 : end;
          continue;
        }
        Tag tag;
        if (ReadTag(p, tag)) {
          p = OnTag(tag, tag.next);
          continue;
        }
      }
      if (*p == '&') {
        RichString decoded;
        size_t used = ReadEntity(p, decoded);
        if (used > 0) {
          PutText(decoded);
          p += used;
          continue;
        }
      }
      if (pre_ > 0) {
        // Inside pre, a lone carriage return becomes a line feed and the carriage return of a CRLF
        // is dropped, so "a\r\nb" and "a\rb" both read as "a\nb".
        if (*p == '\r') {
          if (p[1] != '\n') PutText("\n");
        } else {
          PutText(RichString(1, *p));
        }
      } else if (IsSpace(*p)) {
        pendingSpace_ = true;
      } else {
        PutText(RichString(1, *p));
      }
      p++;
    }
    // Trailing empty block and trailing line breaks are not shown.
    if (!blocks_.empty() && blocks_.back().runs.empty()) blocks_.pop_back();
    // Trailing line feeds, such as those from a final <br>, are cut from each block that is not
    // preformatted. Runs left empty are dropped.
    for (TextBlock& block : blocks_) {
      while (!block.runs.empty() && !block.runs.back().text.empty() && block.runs.back().text.back() == '\n' &&
             block.kind != BlockKind::kPreformatted) {
        block.runs.back().text.pop_back();
        if (block.runs.back().text.empty()) block.runs.pop_back();
      }
    }
    return std::move(blocks_);
  }

 private:
  struct List {
    bool ordered;
    int next;
  };

  // Ends the current block; the next text starts a new one (with a gap when
  // `gap`).
  void Break(bool gap) {
    if (open_) {
      open_ = false;
      if (blocks_.back().runs.empty()) {
        // An empty block is dropped but keeps its wish for a gap.
        gap = gap || blocks_.back().gapBefore;
        TextBlock dropped = std::move(blocks_.back());
        blocks_.pop_back();
        if (dropped.kind == BlockKind::kListItem) pendingMarker_ = dropped.marker;
      }
    }
    // A gap is recorded only once some block exists, so the first block never starts with one. A
    // pending space does not cross a block boundary.
    if (gap && !blocks_.empty()) gap_ = true;
    pendingSpace_ = false;
  }

  void Start(BlockKind kind) {
    Break(true);
    nextKind_ = kind;
  }

  // Blocks open on their first text, so consecutive block tags create no empty blocks. A new block
  // takes the requested kind, the gap wish, the list depth capped at kMaxDepth and, for items, the
  // pending marker. Inside pre its kind is always preformatted.
  TextBlock& Current() {
    if (!open_) {
      TextBlock block;
      block.kind = nextKind_;
      block.gapBefore = gap_ && !blocks_.empty();
      block.depth = int(lists_.size() < kMaxDepth ? lists_.size() : kMaxDepth);
      if (nextKind_ == BlockKind::kListItem) block.marker = pendingMarker_;
      if (pre_ > 0) block.kind = BlockKind::kPreformatted;
      blocks_.push_back(std::move(block));
      open_ = true;
      gap_ = false;
      pendingMarker_.clear();
      // Text after a block element ends flows as a paragraph.
      if (nextKind_ != BlockKind::kListItem) nextKind_ = BlockKind::kParagraph;
    }
    return blocks_.back();
  }

  // Each style is a nesting counter, not a flag, so in "<b><b>x</b>y</b>" y stays bold. Only the
  // link is a flag.
  uint8_t Style() const {
    uint8_t style = 0;
    if (bold_ > 0) style |= kRunBold;
    if (italic_ > 0) style |= kRunItalic;
    if (underline_ > 0) style |= kRunUnderline;
    if (pre_ > 0) style |= kRunFixed;
    if (link_) style |= kRunLink;
    return style;
  }

  void PutText(const RichString& text) {
    if (text.empty()) return;
    TextBlock& block = Current();
    // No blank is written at a block's start or right after a line feed, so "<br> word" starts its
    // line with "word".
    bool atLineStart = block.runs.empty() || block.runs.back().text.empty() || block.runs.back().text.back() == '\n';
    uint8_t style = Style();
    // A blank between words takes only the style both sides share (no
    // underline reaching past a link, no bold blank before a bold word).
    if (pendingSpace_ && !atLineStart) Append(block, " ", uint8_t(block.runs.back().style & style));
    pendingSpace_ = false;
    Append(block, text, style);
    if (link_) linkText_ += text;
  }

  static void Append(TextBlock& block, const RichString& text, uint8_t style) {
    if (!block.runs.empty() && block.runs.back().style == style) {
      block.runs.back().text += text;
    } else {
      block.runs.push_back({text, style});
    }
  }

  // Between blocks a <br> only asks for a gap before the next block. Inside a block it appends a
  // line feed to the last run, or starts a run with one.
  void LineBreak() {
    if (!open_) {
      // Breaks between blocks: a blank line.
      if (!blocks_.empty()) gap_ = true;
      return;
    }
    pendingSpace_ = false;
    TextBlock& block = blocks_.back();
    if (block.runs.empty()) {
      block.runs.push_back({"\n", Style()});
    } else {
      block.runs.back().text += '\n';
    }
  }

  // Returns where reading resumes: normally right after the tag. For style, script and title it is
  // past the whole element, and for <pre> past a directly following line break. Unknown tags are
  // ignored and their content read as text.
  const char* OnTag(const Tag& tag, const char* next) {
    const RichString& n = tag.name;
    int delta = tag.closing ? -1 : 1;
    // An opening tag adds one and a closing tag takes one off, never below zero. So in "</b><b>x"
    // the x is still bold.
    auto count = [&](int& level) {
      level += delta;
      if (level < 0) level = 0;
    };
    if (n == "b" || n == "strong") {
      count(bold_);
    } else if (n == "i" || n == "em") {
      count(italic_);
    } else if (n == "u") {
      count(underline_);
    } else if (n == "br") {
      LineBreak();
    } else if (n == "p" || n == "div") {
      // A paragraph that opens a list item is the item's text.
      bool itemStart = !tag.closing && !open_ && nextKind_ == BlockKind::kListItem;
      if (!itemStart) {
        Break(true);
        if (nextKind_ != BlockKind::kListItem) nextKind_ = BlockKind::kParagraph;
      }
    } else if (n == "h1" || n == "h2" || n == "h3") {
      // Headings are bold through the same counter. The opening tag starts the heading block and
      // adds one; the closing tag ends the block and takes one off.
      if (tag.closing) {
        Break(true);
        count(bold_);
      } else {
        Start(n == "h1" ? BlockKind::kHeading1 : n == "h2" ? BlockKind::kHeading2 : BlockKind::kHeading3);
        count(bold_);
      }
    } else if (n == "ul" || n == "ol") {
      if (tag.closing) {
        if (!lists_.empty()) lists_.pop_back();
        // Only the outermost list is set off by gaps; nested lists start and end on the next line.
        // After a list closes, the following text is a paragraph.
        Break(lists_.empty());
        nextKind_ = BlockKind::kParagraph;
      } else {
        Break(lists_.empty());
        lists_.push_back({n == "ol", 1});
      }
    } else if (n == "li") {
      if (tag.closing) {
        Break(false);
        nextKind_ = BlockKind::kParagraph;
      } else {
        Break(false);
        nextKind_ = BlockKind::kListItem;
        if (lists_.empty()) lists_.push_back({false, 1});  // an item outside a list
        List& list = lists_.back();
        // Ordered items are numbered from 1 with a trailing dot, so the third <li> of an <ol> gets
        // "3.". Unordered items get one fixed marker.
        pendingMarker_ = list.ordered ? Number(list.next++) + "." : RichString("\xE2\x80\xA2");
      }
    } else if (n == "pre") {
      // A pre opens and closes with a gap. Its counter drives both the fixed-pitch style and the
      // preformatted block kind.
      Break(true);
      count(pre_);
      nextKind_ = BlockKind::kParagraph;
      if (!tag.closing && (next[0] == '\n' || (next[0] == '\r' && next[1] == '\n')))
        next += next[0] == '\r' ? 2 : 1;  // the line break right after <pre> is not content
    } else if (n == "a") {
      if (!tag.closing) {
        link_ = true;
        linkText_.clear();
        href_ = tag.href;
      } else if (link_) {
        link_ = false;
        // The address follows the link text in angle brackets unless the text already shows it,
        // with a mailto: prefix ignored on either side. For example, href "page.htm" with text
        // "next" gives "next <page.htm>", while text "page.htm" adds nothing.
        if (!href_.empty() && linkText_ != href_ && linkText_ != "mailto:" + href_ &&
            "mailto:" + linkText_ != href_) {
          RichString address = href_.compare(0, 7, "mailto:") == 0 ? href_.substr(7) : href_;
          if (address != linkText_) PutText(" <" + address + ">");
        }
        href_.clear();
      }
    } else if (n == "style" || n == "script" || n == "title") {
      // Content of style, script and title is not shown. Reading resumes after the
      // case-insensitive closing tag, or at the end when there is none.
      if (!tag.closing) return SkipTo(next, n);
    }
    return next;
  }

  // Skips an element's content up to and past its closing tag.
  static const char* SkipTo(const char* p, const RichString& name) {
    RichString end = "</" + name;
    while (*p != 0 && !StartsNoCase(p, end.c_str())) p++;
    while (*p != 0 && *p != '>') p++;
    return *p == '>' ? p + 1 : p;
  }

  RichText blocks_;
  std::vector<List> lists_;
  // open_ means the last block still takes text. gap_ gives the next block opened its gapBefore.
  // pendingSpace_ means a blank was seen and is still to be written.
  bool open_ = false;
  bool gap_ = false;
  bool pendingSpace_ = false;
  // The kind for the next block to open. It falls back to paragraph once any block that is not an
  // item opens.
  BlockKind nextKind_ = BlockKind::kParagraph;
  RichString pendingMarker_;
  int bold_ = 0, italic_ = 0, underline_ = 0, pre_ = 0;
  bool link_ = false;
  RichString linkText_, href_;
};

}  // namespace

RichText ParseHtmlSubset(const char* text) {
  HtmlReader reader;
  return reader.Read(text != nullptr ? text : "");
}

// Each CRLF, LF or case-insensitive "<br>" ends a line, and each line becomes one kLine block,
// empty lines included. "a\n\nb" gives "a", an empty block and "b". Trailing empty blocks are
// removed, and null gives none.
RichText ParsePlainText(const char* text) {
  RichText blocks;
  if (text == nullptr) return blocks;
  RichString line;
  auto endLine = [&]() {
    TextBlock block;
    block.kind = BlockKind::kLine;
    if (!line.empty()) block.runs.push_back({line, 0});
    blocks.push_back(std::move(block));
    line.clear();
  };
  const char* p = text;
  while (*p != 0) {
    if (*p == '\r' && p[1] == '\n') {
      p += 2;
      endLine();
    } else if (*p == '\n') {
      p++;
      endLine();
    } else if (StartsNoCase(p, "<br>")) {
      p += 4;
      endLine();
    } else {
      line += *p++;
    }
  }
  if (!line.empty()) endLine();
  while (!blocks.empty() && blocks.back().runs.empty()) blocks.pop_back();
  return blocks;
}

RichText ParseRichText(const char* text) {
  if (text == nullptr) return {};
  return IsHtmlText(text) ? ParseHtmlSubset(text) : ParsePlainText(text);
}

// Blocks are joined by one line feed, or two before a block with a gap. Beyond depth 1, each level
// indents two spaces, so depth 3 gives four spaces before the marker.
RichString RichTextToPlain(const RichText& blocks) {
  RichString out;
  for (size_t i = 0; i < blocks.size(); i++) {
    const TextBlock& block = blocks[i];
    if (i > 0) out += block.gapBefore ? "\n\n" : "\n";
    if (block.depth > 1) out += RichString(size_t(block.depth - 1) * 2, ' ');
    if (!block.marker.empty()) out += block.marker + " ";
    for (const TextRun& run : block.runs) out += run.text;
  }
  return out;
}

}  // namespace zol
