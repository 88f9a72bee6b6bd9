// Styled script text as terminal lines.
#include "frontend/posix/rich_text_lines.h"

#include "frontend/posix/terminal_text.h"

namespace zol {

namespace {

constexpr size_t kTabStop = 8;

// One piece of a word in one style (terminal form, no blanks inside).
struct Piece {
  std::string text;
  uint8_t style;
};

struct Word {
  std::vector<Piece> pieces;
  size_t columns = 0;
  size_t blanksBefore = 0;  // columns of blank before the word on its line
  bool breakBefore = false; // a line break of the text comes first
};

std::string Attributes(uint8_t style) {
  std::string codes;
  if (style & kRunBold) codes += ";1";
  if (style & kRunItalic) codes += ";3";
  if (style & (kRunUnderline | kRunLink)) codes += ";4";
  return codes.empty() ? std::string() : "\x1b[" + codes.substr(1) + "m";
}

// Tabs of a line as blanks up to the next stop.
std::string ExpandTabs(const std::string& text) {
  std::string out;
  size_t column = 0;
  for (char c : text) {
    if (c == '\n') {
      out += c;
      column = 0;
    } else if (c == '\t') {
      size_t blanks = kTabStop - column % kTabStop;
      out.append(blanks, ' ');
      column += blanks;
    } else {
      out += c;
      if ((uint8_t(c) & 0xC0) != 0x80) column++;
    }
  }
  return out;
}

// The block's text cut into words (blanks between them counted) and forced
// breaks. `keepBlanks` keeps runs of blanks as they are (plain and pre
// text); otherwise the parser has already made them single.
std::vector<Word> Words(const TextBlock& block, bool expandTabs) {
  std::vector<Word> words;
  Word word;
  size_t blanks = 0;
  bool breakPending = false;
  auto endWord = [&]() {
    if (word.pieces.empty()) return;
    word.blanksBefore = blanks;
    word.breakBefore = breakPending;
    words.push_back(std::move(word));
    word = Word();
    blanks = 0;
    breakPending = false;
  };
  for (const TextRun& run : block.runs) {
    std::string text(run.text.c_str(), run.text.size());
    if (expandTabs) text = ExpandTabs(text);
    std::string terminal = TerminalText(text.c_str(), true);
    size_t start = 0;
    for (size_t i = 0; i <= terminal.size(); i++) {
      char c = i < terminal.size() ? terminal[i] : ' ';
      bool end = i == terminal.size();
      if (c != ' ' && c != '\n') continue;
      if (i > start) {
        std::string piece = terminal.substr(start, i - start);
        word.pieces.push_back({piece, run.style});
        word.columns += TextColumns(piece);
      }
      start = i + 1;
      if (end) break;
      endWord();
      if (c == ' ') {
        blanks++;
      } else {
        // An empty line of the text stays a line.
        if (breakPending) {
          Word empty;
          empty.breakBefore = true;
          words.push_back(empty);
        }
        breakPending = true;
        blanks = 0;
      }
    }
  }
  endWord();
  if (breakPending) {
    Word empty;
    empty.breakBefore = true;
    words.push_back(empty);
  }
  return words;
}

class LineWriter {
 public:
  LineWriter(std::vector<std::string>& lines, size_t width, bool styles)
      : lines_(lines), width_(width < 8 ? 8 : width), styles_(styles) {}

  // Lays the words out: the first line starts with `lead` (`leadColumns`
  // wide), the lines after a break or a wrap with `hang` blanks. Blanks at
  // the start of a line of the text stay (indentation); a wrapped line
  // starts with its word. `wrap` false keeps the text's lines whole (pre).
  void Block(const std::vector<Word>& words, const std::string& lead, size_t leadColumns, size_t hang,
             bool wrap) {
    hang_ = hang < width_ / 2 ? hang : width_ / 2;
    wrap_ = wrap;
    Start(lead, leadColumns);
    for (const Word& word : words) {
      if (word.breakBefore) {
        Finish();
        Start(std::string(hang_, ' '), hang_);
      }
      size_t blanks = !placed_ && wrapped_ ? 0 : word.blanksBefore;
      if (wrap_ && placed_ && columns_ + blanks + word.columns > width_) {
        Wrap();
        blanks = 0;
      }
      if (word.pieces.empty()) continue;
      if (wrap_ && columns_ + blanks >= width_) blanks = 0;
      // A blank between words has the attributes both sides share.
      if (blanks > 0) SetStyle(uint8_t(style_ & word.pieces.front().style));
      line_.append(blanks, ' ');
      columns_ += blanks;
      for (const Piece& piece : word.pieces) Put(piece);
    }
    Finish();
  }

 private:
  void Start(const std::string& lead, size_t columns) {
    line_ = lead;
    columns_ = columns;
    placed_ = false;
    wrapped_ = false;
    style_ = 0;
  }

  void Wrap() {
    Finish();
    Start(std::string(hang_, ' '), hang_);
    wrapped_ = true;
  }

  void Put(const Piece& piece) {
    std::string text = piece.text;
    while (!text.empty()) {
      size_t room = width_ > columns_ ? width_ - columns_ : 0;
      std::string head = wrap_ ? CutToColumns(text, room) : text;
      if (head.empty()) {
        // Nothing placed yet but the indentation leaves no room: the word
        // starts the next line, under the hang (at most half the width).
        if (placed_ || columns_ > hang_) {
          Wrap();
          continue;
        }
        head = CutToColumns(text, 2);  // not even one character fits: one anyway
        if (head.empty()) head = text.substr(0, 1);
      }
      SetStyle(piece.style);
      line_ += head;
      columns_ += TextColumns(head);
      placed_ = true;
      text = text.substr(head.size());
      if (!text.empty()) Wrap();
    }
  }

  void SetStyle(uint8_t style) {
    style &= kRunBold | kRunItalic | kRunUnderline | kRunLink;  // what a terminal shows
    if (!styles_ || style == style_) return;
    if (style_ != 0) line_ += "\x1b[0m";
    line_ += Attributes(style);
    style_ = style;
  }

  void Finish() {
    if (styles_ && style_ != 0) line_ += "\x1b[0m";
    style_ = 0;
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    lines_.push_back(line_);
    line_.clear();
  }

  std::vector<std::string>& lines_;
  size_t width_;
  bool styles_;
  bool wrap_ = true;
  size_t hang_ = 0;
  std::string line_;
  size_t columns_ = 0;
  bool placed_ = false;   // a word is on the current line
  bool wrapped_ = false;  // the current line continues a wrapped one
  uint8_t style_ = 0;
};

}  // namespace

std::vector<std::string> RichTextLines(const RichText& blocks, size_t width, bool styles) {
  std::vector<std::string> lines;
  LineWriter writer(lines, width, styles);
  for (size_t i = 0; i < blocks.size(); i++) {
    const TextBlock& block = blocks[i];
    if (i > 0 && block.gapBefore) lines.push_back("");
    bool plain = block.kind == BlockKind::kLine || block.kind == BlockKind::kPreformatted;
    std::vector<Word> words = Words(block, plain);
    size_t indent = block.depth > 1 ? size_t(block.depth - 1) * 3 : 0;
    std::string lead(indent, ' ');
    size_t leadColumns = indent;
    size_t hang = indent;
    if (!block.marker.empty()) {
      std::string marker(block.marker.c_str(), block.marker.size());
      lead += marker + " ";
      leadColumns += TextColumns(marker) + 1;
      hang = leadColumns;
    } else if (block.kind == BlockKind::kListItem) {
      hang += 2;  // a further paragraph of an item
      lead.append(2, ' ');
      leadColumns += 2;
    }
    if (block.kind == BlockKind::kLine && !words.empty() && !words[0].breakBefore) {
      hang = leadColumns + words[0].blanksBefore;  // wrapped under the line's own indentation
    }
    writer.Block(words, lead, leadColumns, hang, block.kind != BlockKind::kPreformatted);
    if (!styles && (block.kind == BlockKind::kHeading1 || block.kind == BlockKind::kHeading2)) {
      size_t columns = TextColumns(lines.back());
      lines.push_back(std::string(columns, block.kind == BlockKind::kHeading1 ? '=' : '-'));
    }
  }
  return lines;
}

}  // namespace zol
