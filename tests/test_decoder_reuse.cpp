// A decoder that has already decoded other streams (whole, cut short or
// damaged) decodes each reference stream exactly as a fresh decoder does,
// whether it is reset by attaching the window again (what the fuzz targets
// do before every input) or by a file that is not solid (what extraction
// does between the files of an archive). The streams cover LZ at both ends
// of the levels with filters, PPM of a low and a high order, the mixed
// encoder, and a filter program run by the filter machine.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lz_test_util.h"
#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"
#include "ppm_test_util.h"
#include "vm_assembler.h"

namespace zol {
namespace {

using namespace testing_lz;
using Bytes = std::vector<uint8_t>;

// Code-like bytes: call instructions to a few targets between filler, so
// that the encoders plan x86 filters.
Bytes CodeLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d;
  while (d.size() + 5 < n) {
    if (rng() % 3) {
      d.push_back(uint8_t(0x40 + rng() % 16));
    } else {
      uint32_t rel = uint32_t(rng() % 64) * 1024 - uint32_t(d.size());
      d.push_back(0xE8);
      for (int b = 0; b < 4; b++) d.push_back(uint8_t(rel >> (8 * b)));
    }
  }
  d.resize(n, 0xCC);
  return d;
}

// An LZ stream of literals with one record defining an interpreted filter
// (no built-in one): it adds R0 to every byte of its block, so the stream
// carries the block with R0 taken off. Its output depends only on the
// block and the record, never on what the filter memory held before.
Bytes InterpretedFilterStream(const Bytes& data, uint32_t blockStart, uint32_t blockLength, uint8_t add) {
  using namespace testasm;
  Assembler as;
  as.Emit(VmMov, R(1), I(0));                 // 0: i = 0
  as.Emit(VmCmp, R(1), R(4));                 // 1: i against the block length
  as.Emit(VmJae, L(6));                       // 2
  as.Emit(VmAdd, M(1), R(0), true);           // 3: byte [i] += R0
  as.Emit(VmInc, R(1));                       // 4
  as.Emit(VmJmp, L(1));                       // 5
  as.Emit(VmRet);                             // 6
  Bytes code = as.Finish();

  VmBitOutput body;
  body.Number(1);  // a new code, number 0
  body.Number(0);  // the block starts at the current position
  body.Number(blockLength);
  body.Bits(1, 7);  // R0 only
  body.Number(add);
  body.Number(uint32_t(code.size()));
  for (uint8_t b : code) body.Bits(b, 8);
  Bytes bodyBytes = body.Finish();
  // First byte: new code, length given, registers given; the body length
  // in the byte after it (7 + n).
  EXPECT_GE(bodyBytes.size(), 7u);
  EXPECT_LT(bodyBytes.size(), 7u + 256);
  uint8_t first = 0x80 | 0x20 | 0x10 | 6;

  BlockWriter b;
  b.FixedHeader();
  for (size_t i = 0; i < data.size(); i++) {
    if (i == blockStart) {
      b.Main(kSymbolFilter);
      b.Bits(first, 8);
      b.Bits(uint32_t(bodyBytes.size() - 7), 8);
      for (uint8_t byte : bodyBytes) b.Bits(byte, 8);
    }
    bool inBlock = i >= blockStart && i < blockStart + blockLength;
    b.Main(inBlock ? uint8_t(data[i] - add) : data[i]);
  }
  b.EndOfFile(false);
  return b.Finish();
}

struct Reference {
  const char* name;
  Bytes data;
  Bytes packed;
};

Bytes Encode(const EncoderOptions& o, const Bytes& data) {
  std::unique_ptr<FileEncoder> e = MakeFileEncoder(o);
  Bytes out;
  EXPECT_TRUE(e->EncodeFile(data.data(), data.size(), false, out));
  return out;
}

std::vector<Reference> MakeReferences() {
  Bytes code = CodeLike(30000, 1);
  Bytes text = ppmtest::SampleText(20000, 2);
  Bytes mixed = ppmtest::SampleText(20000, 3);
  Bytes binary = CodeLike(20000, 4);
  mixed.insert(mixed.end(), binary.begin(), binary.end());
  std::vector<Reference> refs;
  auto add = [&](const char* name, const EncoderOptions& o, const Bytes& data) {
    refs.push_back({name, data, Encode(o, data)});
  };
  EncoderOptions o;
  o.filters = true;
  o.method = PackMethod::Lz;
  o.level = 1;
  add("lz level 1", o, code);
  o.level = 5;
  add("lz level 5", o, code);
  o.method = PackMethod::Ppm;
  o.ppmOrder = 4;
  add("ppm order 4", o, text);
  o.ppmOrder = 64;
  add("ppm order 64", o, text);
  o.method = PackMethod::Auto;
  o.level = 3;
  o.ppmOrder = 6;
  add("mixed", o, mixed);
  Bytes filtered = CodeLike(9000, 5);
  refs.push_back({"interpreted filter", filtered, InterpretedFilterStream(filtered, 1000, 6000, 0x35)});
  return refs;
}

const std::vector<Reference>& References() {
  static const std::vector<Reference> refs = MakeReferences();
  return refs;
}

// The reference stream with a few bytes changed, or cut short.
Bytes Damaged(const Bytes& packed, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d = packed;
  if (seed % 2) {
    d.resize(d.size() / 2);
  } else {
    for (int k = 0; k < 8; k++) d[16 + rng() % (d.size() - 16)] ^= uint8_t(1 + rng() % 255);
  }
  return d;
}

TEST(DecoderReuse, ReusedDecoderDecodesReferenceStreamsLikeAFreshOne) {
  const std::vector<Reference>& refs = References();
  for (const Reference& r : refs) {
    Decoder fresh;
    ASSERT_EQ(fresh.Run(r.packed, r.data.size()), r.data) << r.name;
  }
  for (bool reattach : {true, false}) {
    SCOPED_TRACE(reattach ? "reset by attaching the window" : "reset by a file that is not solid");
    // One decoder for everything: before each reference stream it decodes
    // the others, damaged ones and whole ones, so that every part of its
    // state (window, tables, distances, model, filter codes and memory)
    // holds what they left.
    Decoder reused;
    for (size_t round = 0; round < 2; round++) {
      for (size_t i = 0; i < refs.size(); i++) {
        for (size_t j = 0; j < refs.size(); j++) {
          if (j == i) continue;
          const Bytes& other = round == 0 ? refs[j].packed : Damaged(refs[j].packed, uint32_t(i * 16 + j));
          reused.Run(other, refs[j].data.size() + 1000);
        }
        if (reattach) {
          ASSERT_TRUE(reused.unpacker.AttachWindow());
        }
        EXPECT_EQ(reused.Run(refs[i].packed, refs[i].data.size()), refs[i].data) << refs[i].name << ", round " << round;
      }
    }
  }
}

TEST(DecoderReuse, SolidSequenceAfterReuseDecodesLikeAFreshOne) {
  // Two files of one solid stream (the second refers back into the first):
  // after other streams, the pair decodes as on a fresh decoder.
  Bytes a = ppmtest::SampleText(30000, 7), b = ppmtest::SampleText(30000, 7);
  b[100] ^= 1;
  for (PackMethod method : {PackMethod::Lz, PackMethod::Ppm, PackMethod::Auto}) {
    SCOPED_TRACE(int(method));
    EncoderOptions o;
    o.method = method;
    o.filters = true;
    std::unique_ptr<FileEncoder> e = MakeFileEncoder(o);
    Bytes pa, pb;
    ASSERT_TRUE(e->EncodeFile(a.data(), a.size(), false, pa));
    ASSERT_TRUE(e->EncodeFile(b.data(), b.size(), true, pb));
    Decoder reused;
    for (const Reference& r : References()) {
      reused.Run(Damaged(r.packed, 2), r.data.size());
      reused.Run(r.packed, r.data.size());
    }
    EXPECT_EQ(reused.Run(pa, a.size()), a);
    EXPECT_EQ(reused.Run(pb, b.size(), true), b);
  }
}

}  // namespace
}  // namespace zol
