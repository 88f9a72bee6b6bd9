// Styled script text in a rich-edit control.
#ifdef _WIN32
#include "htmlview/rich_edit_view.h"

#include <richedit.h>

#include <vector>

#include "htmlview/rich_text.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr COLORREF kLinkColor = RGB(0, 0, 192);
// Used as both ends of the selection, so rich edit clamps it to the end of the text and each Put
// appends.
constexpr LONG kTextEnd = 100000000;

// UTF-8 as UTF-16; line feeds become the control's paragraph breaks.
RichWideString Wide(const RichString& utf8) {
  // utf8.size() + 1 wide units always suffice, because no character takes fewer UTF-8 bytes than
  // UTF-16 units. A carriage return is put before each line feed, so "a\nb" becomes "a\r\nb".
  std::vector<WideChar> wide(utf8.size() + 1);
  Utf8ToWide(utf8.c_str(), wide.data(), wide.size());
  RichWideString out;
  for (const WideChar* p = wide.data(); *p != 0; p++) {
    if (*p == L'\n') out += L'\r';
    out += *p;
  }
  return out;
}

// Heights in twips (1/20 point) of text at the control's size plus `extra`
// points.
LONG HeightWith(LONG base, int extraPoints) { return base + extraPoints * 20; }

class RichEditWriter {
 public:
  explicit RichEditWriter(HWND control) : control_(control) {
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    SendMessageW(control_, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    // The default size is taken when the control reports one, else 160 twips (8 points). The
    // default face is copied for runs that are not fixed-pitch.
    baseHeight_ = (format.dwMask & CFM_SIZE) && format.yHeight > 0 ? format.yHeight : 160;
    for (int i = 0; i < LF_FACESIZE; i++) baseFace_[i] = format.szFaceName[i];
  }

  void Put(const RichWideString& text, uint8_t style, int extraPoints) {
    if (text.empty()) return;
    CHARRANGE end = {kTextEnd, kTextEnd};
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    // Every effect is in the mask, so a bit left out of dwEffects switches that effect off instead
    // of inheriting it from the previous run. Links get kLinkColor and all other text the
    // automatic colour.
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE;
    if (style & kRunBold) format.dwEffects |= CFE_BOLD;
    if (style & kRunItalic) format.dwEffects |= CFE_ITALIC;
    if (style & (kRunUnderline | kRunLink)) format.dwEffects |= CFE_UNDERLINE;
    if (style & kRunLink) {
      format.crTextColor = kLinkColor;
    } else {
      format.dwEffects |= CFE_AUTOCOLOR;
    }
    // A 160-twip base with a first-level heading's 6 points gives 160 + 120 = 280 twips.
    format.yHeight = HeightWith(baseHeight_, extraPoints);
    const wchar_t* face = (style & kRunFixed) ? L"Courier New" : baseFace_;
    for (int i = 0; i < LF_FACESIZE - 1 && face[i] != 0; i++) format.szFaceName[i] = face[i];
    SendMessageW(control_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    // The format is set on the empty selection at the end before the text replaces it, so the
    // inserted text carries that format.
    SendMessageW(control_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }

 private:
  HWND control_;
  LONG baseHeight_ = 160;
  wchar_t baseFace_[LF_FACESIZE] = {};
};

int ExtraPoints(BlockKind kind) {
  switch (kind) {
    case BlockKind::kHeading1: return 6;
    case BlockKind::kHeading2: return 4;
    case BlockKind::kHeading3: return 2;
    default: return 0;
  }
}

// The text as UTF-8 (an ANSI text is converted).
RichString Utf8Of(const char* text) {
  // Valid UTF-8 is kept as it is. Otherwise the ANSI text is converted into three bytes per input
  // byte plus a terminator.
  if (IsValidUtf8(text)) return text;
  std::vector<char> utf8(StrLength(text) * 3 + 1);
  AnsiToUtf8(text, utf8.data(), utf8.size());
  return utf8.data();
}

}  // namespace

bool IsUnicodeRichEdit(HWND control) {
  wchar_t name[32] = {};
  if (GetClassNameW(control, name, 32) == 0) return false;
  const wchar_t* expected = L"richedit20w";
  for (int i = 0; expected[i] != 0; i++) {
    wchar_t c = name[i];
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    if (c != expected[i]) return false;
  }
  return true;
}

void ShowRichText(HWND control, const char* text) {
  if (control == nullptr) return;
  RichText blocks = ParseRichText(Utf8Of(text != nullptr ? text : "").c_str());
  if (!IsUnicodeRichEdit(control)) {
    SetWindowTextW(control, Wide(RichTextToPlain(blocks)).c_str());
    return;
  }
  // Redraw is off while the runs are appended one by one. It is switched back on at the end with a
  // full invalidate, so the control paints once.
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  SetWindowTextW(control, L"");
  RichEditWriter out(control);
  for (size_t i = 0; i < blocks.size(); i++) {
    const TextBlock& block = blocks[i];
    // Blocks are separated by one paragraph break, or two when the block asks for a gap. The lead
    // is four spaces per depth and then the marker, e.g. depth 2 with "3." gives eight spaces and
    // "3. ".
    if (i > 0) out.Put(block.gapBefore ? L"\r\r" : L"\r", 0, 0);
    RichWideString lead;
    if (block.depth > 0) lead.assign(size_t(block.depth) * 4, L' ');
    if (!block.marker.empty()) lead += Wide(block.marker) + L' ';
    out.Put(lead, 0, 0);
    int extra = ExtraPoints(block.kind);
    for (const TextRun& run : block.runs) {
      RichWideString piece = Wide(run.text);
      // Lines after a break inside an item stay under its text.
      if (!lead.empty()) {
        RichWideString indent(lead.size(), L' ');
        for (size_t at = piece.find(L'\r'); at != RichWideString::npos; at = piece.find(L'\r', at + 1)) {
          piece.insert(at + 1, indent);
        }
      }
      out.Put(piece, run.style, extra);
    }
  }
  // The caret is moved back to the start and scrolled into view, so the text shows from its first
  // line.
  CHARRANGE start = {0, 0};
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
}

}  // namespace zol
#endif  // _WIN32
