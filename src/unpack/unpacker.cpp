#include "unpack/unpacker.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "unpack/window_copy.h"

namespace zol {

namespace {

// Longest match any block kind produces (PPM: 255 + 32); LZ matches are at
// most 260 bytes long.
constexpr uint32_t kMaxMatch = 288;

// The window is a large block: its pages arrive zeroed on first touch (large
// pages where the system gives them), so that a damaged stream copying from
// positions never written gives the same bytes every time.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing: a decoder per archive took a fresh 4 MB window every run, and
// with the sanitizer's bookkeeping that was most of the run. The last
// window given back is kept for the next decoder, not cleared (that too
// took a fifth of a run): old bytes can only change what a damaged stream
// copies from positions it never wrote, not where anything reads or writes.
LargeBlock spareWindow;

bool NewWindow(LargeBlock& block) {
  if (spareWindow.data == nullptr) return AllocateLargeBlock(kWindowSize, block);
  block = spareWindow;
  spareWindow = LargeBlock();
  return true;
}

void FreeWindow(LargeBlock& block) {
  if (spareWindow.data == nullptr) {
    spareWindow = block;
    block = LargeBlock();
  } else {
    FreeLargeBlock(block);
  }
}
#else
bool NewWindow(LargeBlock& block) { return AllocateLargeBlock(kWindowSize, block); }
void FreeWindow(LargeBlock& block) { FreeLargeBlock(block); }
#endif

}  // namespace

Unpacker::Unpacker(PackedStream& stream) : io(stream) {}

Unpacker::~Unpacker() {
  ResetFilters();
  FreeWindow(windowBlock);
}

bool Unpacker::AttachWindow() {
  if (!reader.Valid()) return false;
  if (!window) {
    if (!NewWindow(windowBlock)) return false;
    window = windowBlock.data;
  }
  ResetDecoder(false);
  return true;
}

void Unpacker::ResetDecoder(bool solid) {
  if (!solid) {
    tablesValid = false;
    std::memset(recentDistances, 0, sizeof recentDistances);
    lastMatchDistance = lastMatchLength = 0;
    std::memset(previousLengths, 0, sizeof previousLengths);
    windowPos = flushedPos = 0;
    ppmEscapeSymbol = 2;
    ResetFilters();
  }
  reader.readPos = reader.bitPos = 0;
  outputCount = 0;
  inputEnd = inputBorder = 0;
  inputExhausted = false;
}

bool Unpacker::RefillInput() {
  int32_t unread = inputEnd - reader.readPos;
  if (unread < 0) return false;
  if (reader.readPos > BitReader::kBufferSize / 2) {
    if (unread > 0) std::memmove(reader.buffer, reader.buffer + reader.readPos, size_t(unread));
    reader.readPos = 0;
    inputEnd = unread;
  }
  // Never an empty request: none once the data has ended, none without room.
  int room = (BitReader::kBufferSize - inputEnd) & ~15;
  int n = 0;
  if (!inputExhausted && room > 0) {
    n = io.ReadPacked(reader.buffer + inputEnd, room);
    if (n == 0) inputExhausted = true;
  }
  if (n > 0) inputEnd += n;
  inputBorder = inputEnd - 30;
  return n != -1;
}

void Unpacker::Unpack(int version, bool solid) {
  if (version != 29 && version != 36) return;
  if (!window) return;
  ResetDecoder(solid);
  if (!RefillInput()) return;
  if ((!solid || !tablesValid) && !ReadBlockHeader()) return;
  for (;;) {
    windowPos &= kWindowMask;
    if (blockKind == BlockLz && fastPaths) LzRun();
    if (reader.readPos > inputBorder && !RefillInput()) break;
    // Keep room for the longest match before the pending bytes; PPM
    // matches are longer than LZ ones.
    uint32_t freeSpace = (flushedPos - windowPos) & kWindowMask;
    uint32_t needed = blockKind == BlockPpm ? kMaxMatch : kLzFreeSpace;
    if (freeSpace < needed && flushedPos != windowPos) {
      FlushOutput();
      if (outputCount > outputLimit) return;
    }
    if (!(blockKind == BlockPpm ? PpmStep() : LzStep())) break;
  }
  FlushOutput();
}

bool Unpacker::LzStep() {
  uint32_t n = DecodeSymbol(reader, mainTable);
  if (n < 256) {
    window[windowPos++] = uint8_t(n);
    return true;
  }
  if (n >= kSymbolLongMatch) {
    uint32_t i = n - kSymbolLongMatch;
    uint32_t length = LengthBase[i] + 3u;
    if (LengthBits[i] > 0) length += reader.ReadBits(LengthBits[i]);
    uint32_t s = DecodeSymbol(reader, distanceTable);
    uint32_t distance = DistanceBase[s] + 1;
    int b = DistanceBits[s];
    if (b > 0) {
      if (s <= 9) {
        distance += reader.ReadBits(b);
      } else {
        if (b > 4) distance += reader.ReadBits(b - 4) << 4;
        if (lowDistanceRepeats > 0) {
          lowDistanceRepeats--;
          distance += uint32_t(lowDistanceLast);
        } else {
          uint32_t low = DecodeSymbol(reader, lowDistanceTable);
          if (low == kLowDistanceRepeat) {
            lowDistanceRepeats = kLowDistanceRepeatCount;
            distance += uint32_t(lowDistanceLast);
          } else {
            distance += low;
            lowDistanceLast = int32_t(low);
          }
        }
      }
    }
    if (distance >= kLengthBonusDistance1) {
      length++;
      if (distance >= kLengthBonusDistance2) length++;
    }
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
    lastMatchDistance = distance;
    lastMatchLength = length;
    CopyMatch(length, distance);
    return true;
  }
  if (n >= kSymbolShortMatch) {
    uint32_t i = n - kSymbolShortMatch;
    uint32_t distance = ShortDistanceBase[i] + 1u + reader.ReadBits(ShortDistanceBits[i]);
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
    lastMatchDistance = distance;
    lastMatchLength = 2;
    CopyMatch(2, distance);
    return true;
  }
  if (n >= kSymbolRecentDistance) {
    uint32_t k = n - kSymbolRecentDistance;
    uint32_t distance = recentDistances[k];
    for (; k > 0; k--) recentDistances[k] = recentDistances[k - 1];
    recentDistances[0] = distance;
    uint32_t s = DecodeSymbol(reader, repeatLengthTable);
    uint32_t length = LengthBase[s] + 2u;
    if (LengthBits[s] > 0) length += reader.ReadBits(LengthBits[s]);
    lastMatchDistance = distance;
    lastMatchLength = length;
    CopyMatch(length, distance);
    return true;
  }
  if (n == kSymbolRepeatLast) {
    if (lastMatchLength != 0) CopyMatch(lastMatchLength, lastMatchDistance);
    return true;
  }
  if (n == kSymbolFilter) return ReadFilterLz();
  return ReadBlockEnd();  // kSymbolEndOfBlock
}

void Unpacker::CopyMatch(uint32_t length, uint32_t distance) {
  if (fastPaths) {
    windowPos = CopyInWindow(window, windowPos, distance, length);
    return;
  }
  uint32_t dst = windowPos;
  uint32_t src = (dst - distance) & kWindowMask;
  while (length-- > 0) {
    window[dst] = window[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  windowPos = dst;
}

bool Unpacker::ReadBlockHeader() {
  if (reader.readPos > inputEnd - 25 && !RefillInput()) return false;
  reader.AlignToByte();
  uint32_t v = reader.PeekBits16();
  if (v & 0x8000) {
    blockKind = BlockPpm;
    return StartPpmBlock();
  }
  blockKind = BlockLz;
  lowDistanceLast = 0;
  lowDistanceRepeats = 0;
  if (!(v & 0x4000)) std::memset(previousLengths, 0, sizeof previousLengths);
  reader.SkipBits(2);

  uint8_t levelLengths[kLevelSymbols];
  for (int i = 0; i < kLevelSymbols;) {
    uint32_t l = reader.ReadBits(4);
    if (l != 15) {
      levelLengths[i++] = uint8_t(l);
      continue;
    }
    uint32_t zeros = reader.ReadBits(4);
    if (zeros == 0) {
      levelLengths[i++] = 15;
      continue;
    }
    for (zeros += 2; zeros > 0 && i < kLevelSymbols; zeros--) levelLengths[i++] = 0;
  }
  BuildHuffmanTable(levelLengths, kLevelSymbols, levelTable);

  uint8_t lengths[kTableLengths];
  for (int i = 0; i < kTableLengths;) {
    if (reader.readPos > inputEnd - 5 && !RefillInput()) return false;
    uint32_t s = DecodeSymbol(reader, levelTable);
    if (s < 16) {
      lengths[i] = uint8_t((s + previousLengths[i]) & 15);
      i++;
      continue;
    }
    uint32_t count;
    uint8_t value = 0;
    if (s == 16 || s == 17) {
      count = s == 16 ? 3 + reader.ReadBits(3) : 11 + reader.ReadBits(7);
      // At position 0 there is no previous length: the run repeats 0.
      if (i > 0) value = lengths[i - 1];
    } else {
      count = s == 18 ? 3 + reader.ReadBits(3) : 11 + reader.ReadBits(7);
    }
    for (; count > 0 && i < kTableLengths; count--) lengths[i++] = value;
  }
  tablesValid = true;
  if (reader.readPos > inputEnd) return false;
  BuildHuffmanTable(lengths, kMainSymbols, mainTable);
  BuildHuffmanTable(lengths + kMainSymbols, kDistanceSymbols, distanceTable);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols, lowDistanceTable);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, kRepeatLengthSymbols,
                    repeatLengthTable);
  std::memcpy(previousLengths, lengths, sizeof previousLengths);
  return true;
}

bool Unpacker::ReadBlockEnd() {
  uint32_t v = reader.PeekBits16();
  bool endOfFile = !(v & 0x8000);
  bool newTable;
  if (!endOfFile) {
    newTable = true;
    reader.SkipBits(1);
  } else {
    newTable = (v & 0x4000) != 0;
    reader.SkipBits(2);
  }
  tablesValid = !newTable;
  if (endOfFile) return false;
  return ReadBlockHeader();
}

void Unpacker::WriteWindowRange(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteLimited(window + start, (0u - start) & kWindowMask);
    WriteLimited(window, end);
  } else {
    WriteLimited(window + start, end - start);
  }
}

void Unpacker::WriteLimited(const uint8_t* data, uint32_t size) {
  // Past the limit nothing is written and nothing is counted: the count is
  // the position that later filtered blocks see.
  if (outputCount >= outputLimit) return;
  uint64_t room = outputLimit - outputCount;
  io.WriteUnpacked(data, size_t(size < room ? size : room));
  outputCount += size;
}

}  // namespace zol
