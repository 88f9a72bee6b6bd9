// The decoder of the v2.9 packed format: LZ blocks with canonical Huffman
// tables over a 4 MB circular window, PPM blocks (unpacker_ppm.cpp) and
// filter records with filtered output (unpacker_filters.cpp). One Unpacker
// serves a whole solid stream: window, match history, code tables, model and
// filters carry over from one file to the next.
//
// Corrupt input is never reported here: decoding stops, the pending output
// is flushed, and the caller sees the damage as a CRC mismatch.
#pragma once
#include <cstdint>

#include "platform/memory.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_records.h"
#include "unpack/huffman.h"
#include "unpack/lz_tables.h"
#include "unpack/packed_stream.h"
#include "unpack/ppm_model.h"

namespace zol {

enum UnpackBlockKind { BlockLz = 0, BlockPpm = 1 };

class Unpacker {
 public:
  explicit Unpacker(PackedStream& io);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window (false when it cannot be had: the caller reports
  // the memory error) and fully resets the decoder.
  bool AttachWindow();
  // Decodes one file. `version` 29 or 36; anything else produces nothing.
  // `solid`: the file continues the previous file's stream.
  void Unpack(int version, bool solid);

  // Unpacked size of the current file, set before each Unpack.
  uint64_t outputLimit = 0;
  // False: every symbol goes through the general step and matches are
  // copied one byte at a time (the plain reference the fast loop and the
  // piecewise copies are tested against). Same output either way.
  bool fastPaths = true;

  // Window room a step needs before the pending output: the longest LZ
  // match (258 plus two for the distance).
  static constexpr uint32_t kLzFreeSpace = 260;

  // ---- state shared with the block decoders (PPM, filters) and tests ----

  // Refills the input buffer from the packed stream. False when the reader
  // has run past the valid data or the stream failed.
  bool RefillInput();
  // One input byte for the PPM range decoder: refills near the buffer end,
  // and also when the valid bytes are used up (a short read of the packed
  // stream must not leave stale buffer bytes to the decoder); gives 0 past
  // the end of the data (damaged stream; the main loop then ends the file).
  uint32_t TakeInputByte() {
    if (reader.readPos > BitReader::kBufferSize - 30 || reader.readPos >= inputEnd) RefillInput();
    int32_t pos = reader.readPos++;
    return pos < inputEnd ? reader.buffer[pos] : 0;
  }
  // Hands the pending window bytes on (through the pending filters).
  void FlushOutput();
  // Writes window bytes from `start` up to `end` (circularly).
  void WriteWindowRange(uint32_t start, uint32_t end);
  // Writes at most outputLimit - outputCount of `size` bytes and counts
  // `size`; at or past the limit does nothing.
  void WriteLimited(const uint8_t* data, uint32_t size);
  // Copies `length` bytes from `distance` back in the window, with the
  // result of copying byte by byte.
  void CopyMatch(uint32_t length, uint32_t distance);

  PackedStream& io;
  BitReader reader;
  int32_t inputEnd = 0;     // valid bytes at the start of reader.buffer
  int32_t inputBorder = 0;  // inputEnd - 30: the main loop refills beyond it
  // The packed stream said the file's data has ended (a read gave 0): the
  // refills near the end of the data ask it no more.
  bool inputExhausted = false;

  uint8_t* window = nullptr;  // kWindowSize bytes of windowBlock
  uint32_t windowPos = 0;     // where the next byte goes
  uint32_t flushedPos = 0;    // bytes before it have been handed on

  uint32_t recentDistances[4] = {};
  uint32_t lastMatchDistance = 0;
  uint32_t lastMatchLength = 0;
  uint8_t previousLengths[kTableLengths] = {};
  bool tablesValid = false;
  UnpackBlockKind blockKind = BlockLz;
  int32_t ppmEscapeSymbol = 2;
  int32_t lowDistanceLast = 0;
  int32_t lowDistanceRepeats = 0;
  uint64_t outputCount = 0;

  HuffmanTable mainTable;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable levelTable;

  FilterRecords filters;  // filter codes, pending uses and the filter machine
  // PPM blocks: the model lives across blocks and solid files.
  PpmModel ppm;

 private:
  LargeBlock windowBlock;
  void ResetDecoder(bool solid);
  bool ReadBlockHeader();
  bool ReadBlockEnd();
  bool LzStep();
  // Decodes LZ symbols for as long as the main loop would only call LzStep
  // again (unpacker_lz_run.cpp); stops before end-of-block and filter
  // symbols.
  void LzRun();

  // PPM blocks (unpacker_ppm.cpp).
  bool StartPpmBlock();  // the header's PPM part, from the current byte on
  bool PpmStep();        // one symbol of a PPM block; false ends the file
  bool PpmEscape(int c);  // the code after ppmEscapeSymbol `c`
  struct PpmInput : PpmByteSource {
    explicit PpmInput(Unpacker& u) : unpacker(u) {}
    uint8_t NextPpmByte() override { return uint8_t(unpacker.TakeInputByte()); }
    Unpacker& unpacker;
  };
  PpmInput ppmInput{*this};
  // Filters (unpacker_filters.cpp).
  bool ReadFilterLz();  // record after main symbol 257
  // Record after the PPM escape and 3: every value comes from `next`
  // (the model's DecodeByte on `context`), -1 failing the record.
  bool ReadFilterPpm(int (*next)(void* context), void* context);
  void ResetFilters();
};

}  // namespace zol
