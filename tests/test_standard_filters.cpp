/*
 * Checks each built-in filter program, run through FilterVM, against a plain reference written
 * here: on worked examples, random blocks, size limits and hostile parameters, and against
 * interpreted twins assembled by the test helper. Runner is the common path. It puts the
 * parameters in the low registers and 0x3C000, the block size and the file offset in registers 3,
 * 4 and 6. It mirrors the registers into the global data, copies the block to address 0, runs the
 * program and returns its output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "pack/filter_encoder.h"
#include "unpack/filter_vm.h"
#include "vm_assembler.h"

namespace zol {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- plain references, written from the filter descriptions -------------------

Bytes RefE8(Bytes d, uint32_t fileOffset, bool e9) {
  // Each E8 (or E9 when asked) with four bytes after it carries a little-endian address, and
  // offset is the position after the opcode plus fileOffset. A negative address that turns
  // non-negative with offset added gains 0x1000000, one in 0..0xFFFFFF loses offset, and the four
  // bytes are skipped. Example: E8 FD FF FF FF at fileOffset 4 gives offset 5; -3 + 5 = 2, so -3 +
  // 0x1000000 is stored as FD FF FF 00.
  size_t n = d.size();
  for (size_t i = 0; i + 4 < n;) {
    uint8_t b = d[i];
    i++;
    if (b == 0xE8 || (e9 && b == 0xE9)) {
      int64_t offset = int64_t((i + fileOffset) & 0xFFFFFFFFu);
      int32_t a = int32_t(uint32_t(d[i]) | uint32_t(d[i + 1]) << 8 | uint32_t(d[i + 2]) << 16 | uint32_t(d[i + 3]) << 24);
      int64_t v = a;
      bool change = false;
      if (a < 0) {
        if (int32_t(uint32_t(int64_t(a) + offset)) >= 0) v = int64_t(a) + 0x1000000, change = true;
      } else if (a < 0x1000000) {
        v = int64_t(a) - offset, change = true;
      }
      if (change)
        for (int k = 0; k < 4; k++) d[i + k] = uint8_t(uint64_t(v) >> (8 * k));
      i += 4;
    }
  }
  return d;
}

// Reads width bits from bit number bit onward, lowest bit first and across byte boundaries;
// PutBits writes them the same way.
uint32_t GetBits(const Bytes& d, size_t base, uint32_t bit, uint32_t width) {
  uint32_t v = 0;
  for (uint32_t k = 0; k < width; k++) v |= uint32_t((d[base + (bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
  return v;
}
void PutBits(Bytes& d, size_t base, uint32_t bit, uint32_t width, uint32_t v) {
  for (uint32_t k = 0; k < width; k++) {
    uint8_t& byte = d[base + (bit + k) / 8];
    uint8_t m = uint8_t(1u << ((bit + k) % 8));
    byte = uint8_t((v >> k) & 1 ? byte | m : byte & ~m);
  }
}

// Works on 16-byte bundles numbered from fileOffset / 16. Templates 0x10 to 0x1F index masks,
// whose bits pick the slots. Slot s starts at bit 41*s + 5, and where its 4 bits at +37 equal 5,
// the 20 bits at +13 drop by the bundle number modulo 2^20. A bundle is handled only while 22
// bytes remain from its start.
Bytes RefItanium(Bytes d, uint32_t fileOffset) {
  static const int masks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  uint32_t f = fileOffset >> 4;
  for (size_t i = 0; i + 21 < d.size(); i += 16, f++) {
    int t = (d[i] & 0x1F) - 16;
    if (t < 0 || masks[t] == 0) continue;
    for (int s = 0; s < 3; s++) {
      if (!(masks[t] >> s & 1)) continue;
      uint32_t p = 41 * s + 5;
      if (GetBits(d, i, p + 37, 4) == 5) PutBits(d, i, p + 13, 20, (GetBits(d, i, p + 13, 20) - f) & 0xFFFFF);
    }
  }
  return d;
}

// The input holds each channel's bytes together, and the output interleaves them: each byte is the
// channel's previous output minus the next input. Example: {1, 1, 2, 2} with 2 channels gives FF,
// FE at positions 0 and 2 and FE, FC at positions 1 and 3.
Bytes RefDelta(const Bytes& in, uint32_t channels) {
  Bytes out(in.size());
  size_t src = 0;
  for (uint32_t c = 0; c < channels; c++) {
    uint8_t p = 0;
    for (size_t d = c; d < in.size(); d += channels) out[d] = p = uint8_t(p - in[src++]);
  }
  return out;
}

// Once i - (r0 - 3) is at least 3, a byte is predicted from its left neighbour p, b at that
// position and x three before b. It takes whichever lies nearest to p + b - x, with ties going to
// p, then b; before that point the prediction is p alone. The last loop adds each middle byte to
// its two neighbours, starting from r1.
Bytes RefRgb(const Bytes& in, uint32_t r0, uint32_t r1) {
  int n = int(in.size()), w = int(r0) - 3;
  Bytes out(in.size());
  size_t src = 0;
  for (int c = 0; c < 3; c++) {
    int p = 0;
    for (int i = c; i < n; i += 3) {
      int u = i - w;
      int pred = p;
      if (u >= 3) {
        int b = out[u], x = out[u - 3];
        int e = p + b - x;
        int pa = std::abs(e - p), pb = std::abs(e - b), pc = std::abs(e - x);
        pred = (pa <= pb && pa <= pc) ? p : (pb <= pc ? b : x);
      }
      out[i] = uint8_t(pred - in[src++]);
      p = out[i];
    }
  }
  for (int i = int(r1); i < n - 2; i += 3) {
    out[i] = uint8_t(out[i] + out[i + 1]);
    out[i + 2] = uint8_t(out[i + 2] + out[i + 1]);
  }
  return out;
}

// Each channel keeps three weights and seven error sums. Every 32 samples, the first included, the
// smallest sum picks one weight to move by one, each weight staying within -17..16, and all sums
// restart.
Bytes RefAudio(const Bytes& in, uint32_t channels) {
  Bytes out(in.size());
  size_t src = 0;
  for (uint32_t c = 0; c < channels; c++) {
    int p = 0, q = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    long e[7] = {};
    int count = 0;
    for (size_t i = c; i < in.size(); i += channels, count++) {
      d3 = d2;
      d2 = q - d1;
      d1 = q;
      int pred = ((8 * p + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      int v = in[src++];
      int o = (pred - v) & 0xFF;
      out[i] = uint8_t(o);
      q = int8_t(uint8_t(o - p));
      p = o;
      int D = int8_t(uint8_t(v)) * 8;
      e[0] += std::abs(D);
      e[1] += std::abs(D - d1);
      e[2] += std::abs(D + d1);
      e[3] += std::abs(D - d2);
      e[4] += std::abs(D + d2);
      e[5] += std::abs(D - d3);
      e[6] += std::abs(D + d3);
      if ((count & 0x1F) == 0) {
        int m = 0;
        for (int k = 1; k < 7; k++)
          if (e[k] < e[m]) m = k;
        for (long& x : e) x = 0;
        if (m == 1 && k1 >= -16) k1--;
        if (m == 2 && k1 < 16) k1++;
        if (m == 3 && k2 >= -16) k2--;
        if (m == 4 && k2 < 16) k2++;
        if (m == 5 && k3 >= -16) k3--;
        if (m == 6 && k3 < 16) k3++;
      }
    }
  }
  return out;
}

// Byte 2 escapes the next byte: 2 2 gives 2, 2 followed by another byte gives that byte minus 32,
// and a final 2 is copied. Example: 41 02 61 02 02 gives 41 41 02.
Bytes RefUpcase(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i < in.size(); i++) {
    uint8_t b = in[i];
    if (b == 2 && i + 1 < in.size()) {
      b = in[++i];
      if (b != 2) b = uint8_t(b - 32);
    }
    out.push_back(b);
  }
  return out;
}

// ---- running a program on a block ------------------------------------------------

struct Runner {
  FilterVM vm;
  Runner() { EXPECT_TRUE(vm.AllocateMemory()); }
  Bytes Run(const Bytes& code, const Bytes& block, std::vector<uint32_t> regs, uint32_t fileOffset = 0) {
    FilterProgram p;
    FilterVM::LoadProgram(code.data(), uint32_t(code.size()), p);
    regs.resize(7, 0);
    regs[3] = 0x3C000;
    regs[4] = uint32_t(block.size());
    regs[6] = fileOffset;
    for (int i = 0; i < 7; i++) p.initRegisters[i] = regs[i];
    // 0x40 bytes of global data: the seven registers at 0 to 0x1B and the block size again at
    // 0x1C.
    p.globalData.assign(0x40, 0);
    for (int i = 0; i < 7; i++) VmStore32(&p.globalData[4 * i], regs[i]);
    VmStore32(&p.globalData[0x1C], uint32_t(block.size()));
    vm.LoadMemory(0, block.data(), uint32_t(block.size()));
    vm.Run(p);
    return Bytes(p.outputData, p.outputData + p.outputSize);
  }
  Bytes Standard(BuiltinFilter type, const Bytes& block, std::vector<uint32_t> regs, uint32_t fileOffset = 0) {
    return Run(StandardFilterCode(type), block, regs, fileOffset);
  }
};

// With e8Every set, E8 or E9 bytes are planted at gaps of 1 to e8Every bytes so the address
// filters have work.
Bytes Random(std::mt19937& rng, size_t n, int e8Every = 0) {
  Bytes d(n);
  for (auto& b : d) b = uint8_t(rng());
  if (e8Every)
    for (size_t i = 0; i < n; i += 1 + rng() % e8Every) d[i] = rng() & 1 ? 0xE8 : 0xE9;
  return d;
}

TEST(StandardFilters, Examples) {
  Runner r;
  EXPECT_EQ(r.Standard(FilterE8, {0xE8, 0x10, 0, 0, 0}, {}, 0), Bytes({0xE8, 0x0F, 0, 0, 0}));
  EXPECT_EQ(r.Standard(FilterE8, {0xE8, 0xFD, 0xFF, 0xFF, 0xFF}, {}, 0), Bytes({0xE8, 0xFD, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(r.Standard(FilterE8, {0xE8, 0xFD, 0xFF, 0xFF, 0xFF}, {}, 4), Bytes({0xE8, 0xFD, 0xFF, 0xFF, 0x00}));
  // Four bytes are one short of an opcode plus its address, so nothing changes.
  EXPECT_EQ(r.Standard(FilterE8, {0xE8, 0x10, 0, 0}, {}, 0), Bytes({0xE8, 0x10, 0, 0}));
  EXPECT_EQ(r.Standard(FilterUpcase, {0x41, 0x02, 0x61, 0x02, 0x02}, {}), Bytes({0x41, 0x41, 0x02}));
  EXPECT_EQ(r.Standard(FilterDelta, {1, 1, 2, 2}, {2}), Bytes({0xFF, 0xFE, 0xFE, 0xFC}));
}

TEST(StandardFilters, MatchPlainReferencesOnRandomData) {
  std::mt19937 rng(1234);
  Runner r;
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(round);
    size_t n = 1 + rng() % 5000;
    uint32_t offset = rng();
    Bytes code = Random(rng, n, 9);
    EXPECT_EQ(r.Standard(FilterE8, code, {}, offset), RefE8(code, offset, false));
    EXPECT_EQ(r.Standard(FilterE8E9, code, {}, offset), RefE8(code, offset, true));
    Bytes data = Random(rng, n);
    uint32_t channels = 1 + rng() % 7;
    EXPECT_EQ(r.Standard(FilterDelta, data, {channels}), RefDelta(data, channels));
    EXPECT_EQ(r.Standard(FilterAudio, data, {channels}), RefAudio(data, channels));
    // Row lengths are multiples of 3 from 6 to 123, and the last pass starts at byte 0, 1 or 2.
    uint32_t width = 3 * (1 + rng() % 40) + 3, pass = rng() % 3;
    EXPECT_EQ(r.Standard(FilterRgb, data, {width, pass}), RefRgb(data, width, pass));
    Bytes text = Random(rng, n);
    for (auto& b : text) b = rng() % 4 == 0 ? 2 : uint8_t(b % 40 + 60);
    if (text.back() == 2) text.back() = 'x';  // a trailing escape reads past the block
    EXPECT_EQ(r.Standard(FilterUpcase, text, {}), RefUpcase(text));
  }
}

TEST(StandardFilters, ItaniumMatchesReference) {
  Runner r;
  std::mt19937 rng(99);
  for (int round = 0; round < 6; round++) {
    size_t n = 16 * (2 + rng() % 200) + rng() % 16;
    Bytes d = Random(rng, n);
    // Plenty of bundles with templates 0x10..0x1F and opcode fields of 5.
    for (size_t i = 0; i < n; i += 16) d[i] = uint8_t(0x10 | (rng() & 0xF));
    uint32_t offset = rng();
    EXPECT_EQ(r.Standard(FilterItanium, d, {}, offset), RefItanium(d, offset));
  }
}

TEST(StandardFilters, LimitsAndHostileParameters) {
  Runner r;
  std::mt19937 rng(5);
  Bytes big = Random(rng, 0x3C000, 5);
  EXPECT_EQ(r.Standard(FilterE8, big, {}), big) << "at the limit the block passes unchanged";
  Bytes text = Random(rng, 0x1E000);
  EXPECT_EQ(r.Standard(FilterUpcase, text, {}), text);
  Bytes data = Random(rng, 3000);
  // Parameters that would address bytes outside the memory: the filters must
  // stay inside it (the sanitizer build checks every access).
  const uint32_t widths[] = {0, 1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0x80000003u, 0xFFFFFFFFu, 0xFFFFFFF0u};
  const uint32_t passes[] = {0, 2, 0x80000000u, 0xFFFFFFFDu, 0xFFFFF000u, 2999};
  for (uint32_t w : widths)
    for (uint32_t p : passes) r.Standard(FilterRgb, data, {w, p});
  EXPECT_EQ(r.Standard(FilterRgb, data, {0x80000003u, 0}), data) << "a rejected width leaves the block";
  // Zero, huge or near-size channel counts must keep the output size; 0xFFFFFFFF ends up matching
  // the reference with 3000 channels, one per byte.
  for (uint32_t ch : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 2999u, 3000u, 3001u}) {
    EXPECT_EQ(r.Standard(FilterDelta, data, {ch}).size(), data.size());
    EXPECT_EQ(r.Standard(FilterAudio, data, {ch}).size(), data.size());
  }
  EXPECT_EQ(r.Standard(FilterDelta, data, {0xFFFFFFFFu}), RefDelta(data, 3000));
}

TEST(StandardFilters, InterpretedTwinsMatchNative) {
  std::mt19937 rng(77);
  Runner r;
  Bytes delta = testasm::DeltaProgram(), e8 = testasm::E8Program();
  // The assembled Delta program is not recognised as a built-in, so Run interprets it while
  // Standard uses the built-in filter.
  ASSERT_EQ(FilterVM::IdentifyBuiltinFilter(delta.data(), uint32_t(delta.size())), FilterNone);
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE(round);
    size_t n = 5 + rng() % 4000;
    Bytes data = Random(rng, n);
    uint32_t channels = 1 + rng() % 6;
    EXPECT_EQ(r.Run(delta, data, {channels}), r.Standard(FilterDelta, data, {channels}));
    Bytes code = Random(rng, n, 7);
    uint32_t offset = round < 4 ? rng() % 100000 : rng();
    EXPECT_EQ(r.Run(e8, code, {}, offset), r.Standard(FilterE8, code, {}, offset));
  }
}

}  // namespace
}  // namespace zol
