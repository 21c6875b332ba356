// The block coder: splits a chunk of tokens into blocks, builds each block's four codes, sends
// the table set (absolute or as changes to the previous set, whichever is shorter), codes the
// tokens and frames entry ends, table switches and filter records as the decoder reads them.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "pack/filter_programs.h"
#include "pack/huffman.h"
#include "pack/lz_encoder_internal.h"

namespace lzenc {

void BlockStats::Clear() { std::memset(freq, 0, sizeof freq); }

void BlockStats::Add(const BlockStats& other) {
  for (int i = 0; i < kTableLengths; ++i) freq[i] += other.freq[i];
}

void CountToken(const LzToken& t, BlockStats* s) {
  switch (t.kind) {
    case TokenKind::kLiteral:
      ++s->freq[t.lit];
      break;
    case TokenKind::kMatch: {
      uint32_t d1 = t.dist - 1;
      if (t.len == 2) {
        ++s->freq[kSymShortFirst + ShortSlot(d1)];
        break;
      }
      ++s->freq[kSymLongFirst + LengthSlot(t.len - MinLongLength(t.dist))];
      int slot = DistSlot(d1);
      ++s->freq[kDistOffset + slot];
      if (slot >= 10) ++s->freq[kLowDistOffset + (d1 & 15)];
      break;
    }
    case TokenKind::kRecent:
      ++s->freq[kSymRepFirst + t.lit];
      ++s->freq[kRepLenOffset + LengthSlot(t.len - 2)];
      break;
    case TokenKind::kRepeatLast:
      ++s->freq[kSymRepeatLast];
      break;
    case TokenKind::kFilter:
      ++s->freq[kSymFilter];
      break;
    case TokenKind::kEntryEnd:
      ++s->freq[kSymBlockEnd];
      break;
  }
}

namespace {

// One step of a table set: a lengths-code symbol and its extra bits.
struct TableStep {
  uint8_t sym;
  uint8_t extraBits;
  uint8_t extra;
};

constexpr int kRunMax = 138;

// Bits of the 20 lengths of the lengths code as the decoder reads them (4 bits each, 15 escapes
// both a real 15 and runs of 3 to 17 zeros).
int LengthsHeaderBits(const uint8_t* len, BitWriter* out) {
  int bits = 0;
  for (int i = 0; i < kLengthsSymbols;) {
    if (len[i] == 0) {
      int run = 1;
      while (i + run < kLengthsSymbols && len[i + run] == 0 && run < 17) ++run;
      if (run >= 3) {
        if (out) out->Write(15, 4), out->Write(static_cast<uint32_t>(run - 2), 4);
        bits += 8;
        i += run;
        continue;
      }
    }
    if (out) out->Write(len[i], 4);
    bits += 4;
    if (len[i] == 15) {
      if (out) out->Write(0, 4);
      bits += 4;
    }
    ++i;
  }
  return bits;
}

// Cheapest steps for sending `len` given the previous set `prev` (zero for an absolute set) at
// the given per-symbol costs, by dynamic programming over the 404 positions.
int PlanTable(const uint8_t* len, const uint8_t* prev, const uint32_t* cost, TableStep* steps) {
  uint32_t best[kTableLengths + 1];
  TableStep how[kTableLengths + 1];
  uint16_t from[kTableLengths + 1];
  std::fill(best, best + kTableLengths + 1, UINT32_MAX);
  best[0] = 0;
  auto relax = [&](int i, int j, uint32_t c, TableStep s) {
    if (best[i] + c < best[j]) best[j] = best[i] + c, how[j] = s, from[j] = static_cast<uint16_t>(i);
  };
  for (int i = 0; i < kTableLengths; ++i) {
    uint8_t d = static_cast<uint8_t>((len[i] - prev[i]) & 15);
    relax(i, i + 1, cost[d], TableStep{d, 0, 0});
    int zeros = 0;
    while (i + zeros < kTableLengths && len[i + zeros] == 0 && zeros < kRunMax) ++zeros;
    for (int r = 3; r <= zeros; ++r) {
      if (r <= 10) relax(i, i + r, cost[18] + 3, TableStep{18, 3, static_cast<uint8_t>(r - 3)});
      else relax(i, i + r, cost[19] + 7, TableStep{19, 7, static_cast<uint8_t>(r - 11)});
    }
    if (i == 0) continue;
    int same = 0;
    while (i + same < kTableLengths && len[i + same] == len[i - 1] && same < kRunMax) ++same;
    for (int r = 3; r <= same; ++r) {
      if (r <= 10) relax(i, i + r, cost[16] + 3, TableStep{16, 3, static_cast<uint8_t>(r - 3)});
      else relax(i, i + r, cost[17] + 7, TableStep{17, 7, static_cast<uint8_t>(r - 11)});
    }
  }
  int n = 0;
  TableStep rev[kTableLengths];
  for (int j = kTableLengths; j > 0; j = from[j]) rev[n++] = how[j];
  for (int k = 0; k < n; ++k) steps[k] = rev[n - 1 - k];
  return n;
}

// A complete plan for one table set: the steps and the lengths code they are sent with.
struct TablePlan {
  TableStep steps[kTableLengths];
  int count = 0;
  uint8_t codeLengths[kLengthsSymbols];
  uint64_t bits = UINT64_MAX;
};

void PlanBest(const uint8_t* len, const uint8_t* prev, TablePlan* plan) {
  uint32_t cost[kLengthsSymbols];
  for (int s = 0; s < kLengthsSymbols; ++s) cost[s] = s < 16 ? 4 : 5;
  for (int round = 0; round < 3; ++round) {
    TablePlan p;
    p.count = PlanTable(len, prev, cost, p.steps);
    uint32_t freq[kLengthsSymbols] = {};
    for (int k = 0; k < p.count; ++k) ++freq[p.steps[k].sym];
    BuildCodeLengths(freq, kLengthsSymbols, kMaxCodeLength, p.codeLengths);
    uint64_t bits = 2 + LengthsHeaderBits(p.codeLengths, nullptr);
    for (int k = 0; k < p.count; ++k) bits += p.codeLengths[p.steps[k].sym] + p.steps[k].extraBits;
    p.bits = bits;
    if (p.bits < plan->bits) *plan = p;
    for (int s = 0; s < kLengthsSymbols; ++s) cost[s] = p.codeLengths[s] ? p.codeLengths[s] : 9;
  }
}

// f * log2(f), from a table for the small counts that dominate.
double FLogF(uint32_t f) {
  constexpr uint32_t kTable = 1u << 16;
  static const std::vector<float> table = [] {
    std::vector<float> t(kTable);
    for (uint32_t i = 1; i < kTable; ++i) t[i] = static_cast<float>(i * std::log2(static_cast<double>(i)));
    return t;
  }();
  return f < kTable ? table[f] : f * std::log2(static_cast<double>(f));
}

// Fast estimate of the bits of a block with its own codes: entropy of each code plus a table
// set of a few bits per used symbol. Only differences between splits matter.
double EstimateBlockBits(const BlockStats& s) {
  static const int kRanges[4][2] = {{0, kMainSymbols},
                                    {kDistOffset, kDistSymbols},
                                    {kLowDistOffset, kLowDistSymbols},
                                    {kRepLenOffset, kRepLenSymbols}};
  double bits = 110;
  for (const auto& r : kRanges) {
    uint64_t total = 0;
    double sumFlogF = 0;
    int used = 0;
    for (int i = r[0]; i < r[0] + r[1]; ++i) {
      uint32_t f = s.freq[i];
      if (!f) continue;
      total += f;
      sumFlogF += FLogF(f);
      ++used;
    }
    if (total == 0) continue;
    bits += total * std::log2(static_cast<double>(total)) - sumFlogF;
    bits += 3.0 * used + (used == 1 ? total : 0);
  }
  return bits;
}

}  // namespace

void LzBlockCoder::Reset() {
  std::memset(prevLengths, 0, sizeof prevLengths);
  haveTables = false;
  lastLow = 0;
  recent = RecentState();
  for (int& k : definedKinds) k = -1;
  filterCount = 0;
  lastFilter = 0;
  lastLengths.clear();
}

void LzBlockCoder::EncodeChunk(const LzToken* tokens, size_t count, uint64_t start,
                               const std::vector<FilterRecord>& filters, uint64_t filterBase,
                               const std::vector<size_t>* chosenEnds) {
  if (count == 0) return;
  pos = start;
  this->filters = &filters;
  this->filterBase = filterBase;
  std::vector<size_t> ends;
  if (chosenEnds) {
    ends = *chosenEnds;
  } else {
    SplitIntoBlocks(tokens, count, level, &ends);
  }
  assert(!ends.empty() && ends.back() == count);
  size_t begin = 0;
  for (size_t end : ends) {
    EncodeBlock(tokens + begin, end - begin, begin == 0, end == count);
    begin = end;
  }
  FlushBytes();
}

namespace {

// Statistics of the pieces [i, j) of a chunk from the prefix sums of its pieces.
void SpanStats(const std::vector<BlockStats>& prefix, size_t i, size_t j, BlockStats* span) {
  for (int k = 0; k < kTableLengths; ++k) span->freq[k] = prefix[j].freq[k] - prefix[i].freq[k];
}

// Cheapest cut of pieces [0, pieces) into blocks of at most maxSpan pieces each, the cuts
// restricted to the piece starts that `allowed` admits (the pieces themselves always).
template <typename Allowed>
void CutPieces(const std::vector<BlockStats>& prefix, size_t pieces, size_t maxSpan, Allowed allowed,
               std::vector<size_t>* cuts) {
  std::vector<double> best(pieces + 1, 1e300);
  std::vector<size_t> from(pieces + 1, 0);
  best[0] = 0;
  BlockStats span;
  for (size_t j = 1; j <= pieces; ++j) {
    if (j < pieces && !allowed(j)) continue;
    for (size_t i = j > maxSpan ? j - maxSpan : 0; i < j; ++i) {
      if (best[i] == 1e300) continue;
      SpanStats(prefix, i, j, &span);
      double c = best[i] + EstimateBlockBits(span);
      if (c < best[j]) best[j] = c, from[j] = i;
    }
  }
  cuts->clear();
  for (size_t j = pieces; j > 0; j = from[j]) cuts->push_back(j);
  std::reverse(cuts->begin(), cuts->end());
}

}  // namespace

// Block boundaries by dynamic programming over pieces of the chunk: each candidate block is
// priced by its estimated size with codes of its own. Smaller pieces follow changes of the data
// more closely (on DLLs 512 tokens gain 0.5 % over 2048) at a cost quadratic in their number, so
// the cut runs twice: over groups of 8 pieces, then over the pieces again with the cuts kept
// within a group of the first result's (as good on our corpus, at a few per cent of the cost).
void SplitIntoBlocks(const LzToken* tokens, size_t count, int level, std::vector<size_t>* ends) {
  ends->clear();
  const size_t piece = level <= 1 ? count : level <= 3 ? 8192 : level == 4 ? 1024 : 512;
  if (count <= piece) {
    ends->push_back(count);
    return;
  }
  std::vector<size_t> starts;  // piece starts, then count
  for (size_t i = 0; i < count; i += piece) starts.push_back(i);
  starts.push_back(count);
  const size_t pieces = starts.size() - 1;
  std::vector<BlockStats> prefix(pieces + 1);
  prefix[0].Clear();
  for (size_t p = 0; p < pieces; ++p) {
    prefix[p + 1] = prefix[p];
    for (size_t i = starts[p]; i < starts[p + 1]; ++i) CountToken(tokens[i], &prefix[p + 1]);
  }
  const size_t maxSpan = std::min<size_t>(pieces, level >= 5 ? 256 : 64);
  constexpr size_t kGroup = 8;
  std::vector<size_t> cuts;  // piece numbers where blocks end, the last = pieces
  if (pieces <= 2 * kGroup) {
    CutPieces(prefix, pieces, maxSpan, [](size_t) { return true; }, &cuts);
  } else {
    // Groups of pieces: the prefix sums of every kGroup-th piece.
    const size_t groups = (pieces + kGroup - 1) / kGroup;
    std::vector<BlockStats> coarse(groups + 1);
    for (size_t g = 0; g <= groups; ++g) coarse[g] = prefix[std::min(g * kGroup, pieces)];
    std::vector<size_t> groupCuts;
    CutPieces(coarse, groups, std::max<size_t>(1, maxSpan / kGroup), [](size_t) { return true; }, &groupCuts);
    // Near a group cut: the pieces less than a group away from it.
    std::vector<uint8_t> near(pieces + 1, 0);
    for (size_t g : groupCuts) {
      const size_t at = std::min(g * kGroup, pieces);
      for (size_t p = at > kGroup ? at - kGroup + 1 : 0; p < std::min(pieces, at + kGroup); ++p) near[p] = 1;
    }
    CutPieces(prefix, pieces, maxSpan, [&near](size_t p) { return near[p] != 0; }, &cuts);
  }
  for (size_t c : cuts) ends->push_back(starts[c]);
}

// Low distance bits: a repeat symbol covers 16 long distances in a row that all have the
// last explicit low bits. Repeats are only started when all 16 lie in the block, so none is
// pending at a block's end and only `lastLow` carries into a block that keeps the codes.
uint32_t LzBlockCoder::DecideLowBits(const LzToken* tokens, size_t count, uint32_t lastLow) {
  lowMode.assign(count, 0);
  std::vector<size_t> longs;    // tokens whose distance sends low bits
  std::vector<uint32_t> entry;  // per long token: the number of entry ends before it
  uint32_t endsSeen = 0;
  for (size_t i = 0; i < count; ++i) {
    const LzToken& t = tokens[i];
    if (t.kind == TokenKind::kEntryEnd) ++endsSeen;
    if (t.kind == TokenKind::kMatch && t.len > 2 && DistSlot(t.dist - 1) >= 10) {
      longs.push_back(i);
      entry.push_back(endsSeen);
    }
  }
  // run[k]: how many long tokens from k on share k's low bits, within k's entry (a block may
  // hold several small entries; a repeat never runs over an entry's end).
  std::vector<uint32_t> run(longs.size() + 1, 0);
  for (size_t k = longs.size(); k-- > 0;) {
    uint32_t low = (tokens[longs[k]].dist - 1) & 15;
    bool same = k + 1 < longs.size() && entry[k + 1] == entry[k] &&
                ((tokens[longs[k + 1]].dist - 1) & 15) == low;
    run[k] = same ? run[k + 1] + 1 : 1;
  }
  int left = 0;
  for (size_t k = 0; k < longs.size(); ++k) {
    uint32_t low = (tokens[longs[k]].dist - 1) & 15;
    if (left > 0) {
      lowMode[longs[k]] = 2;
      --left;
    } else if (low == lastLow && run[k] >= 16) {
      lowMode[longs[k]] = 1;
      left = 15;
    } else {
      lastLow = low;
    }
  }
  return lastLow;
}

void LzBlockCoder::CountBlock(const LzToken* tokens, size_t count, bool endsWithSwitch, BlockStats* stats) {
  stats->Clear();
  for (size_t i = 0; i < count; ++i) {
    const LzToken& t = tokens[i];
    CountToken(t, stats);
    if (lowMode[i] != 0) {
      --stats->freq[kLowDistOffset + ((t.dist - 1) & 15)];
      if (lowMode[i] == 1) ++stats->freq[kLowDistOffset + kLowDistRepeat];
    }
  }
  if (endsWithSwitch) ++stats->freq[kSymBlockEnd];
}

void LzBlockCoder::BuildCodes(const BlockStats& stats, Codes* codes) {
  static const int kRanges[4][2] = {{0, kMainSymbols},
                                    {kDistOffset, kDistSymbols},
                                    {kLowDistOffset, kLowDistSymbols},
                                    {kRepLenOffset, kRepLenSymbols}};
  for (const auto& r : kRanges) {
    BuildCodeLengths(stats.freq + r[0], r[1], kMaxCodeLength, codes->lengths + r[0]);
    bool ok = BuildCanonicalCodes(codes->lengths + r[0], r[1], codes->codes + r[0]);
    assert(ok);
    (void)ok;
  }
}

// A block either keeps the codes of the block before (only the first block of a chunk, when
// that is cheaper and every symbol it needs has a code) or starts with a table set, announced
// by the end code with its "new table set" bit when the decoder holds codes.
void LzBlockCoder::EncodeBlock(const LzToken* tokens, size_t count, bool firstInChunk, bool lastInChunk) {
  const bool endsEntry = tokens[count - 1].kind == TokenKind::kEntryEnd;
  BlockStats fresh;
  uint32_t freshLow = DecideLowBits(tokens, count, 0);
  CountBlock(tokens, count, !endsEntry, &fresh);
  Codes next;
  BuildCodes(fresh, &next);
  TableSetPlan plan;
  uint64_t newBits = PlanTableSet(next.lengths, &plan) + CodedBits(fresh.freq, next.lengths, kTableLengths);
  bool reuse = false;
  if (firstInChunk && haveTables) {
    std::vector<uint8_t> freshModes = lowMode;
    BlockStats kept;
    uint32_t keptLow = DecideLowBits(tokens, count, lastLow);
    CountBlock(tokens, count, !endsEntry, &kept);
    uint64_t keptBits = CodedBits(kept.freq, codes.lengths, kTableLengths, 1000);
    newBits += codes.lengths[kSymBlockEnd] + 1 + 4;   // the switch and about half a byte of padding
    reuse = keptBits <= newBits;
    if (reuse) {
      lastLow = keptLow;
    } else {
      lowMode.swap(freshModes);
    }
  }
  if (!reuse) {
    if (haveTables) {
      WriteSymbol(kSymBlockEnd);
      bits.Write(1, 1);
    }
    codes = next;
    WriteTableSet(plan);
    lastLow = freshLow;
  }
  for (size_t i = 0; i < count; ++i) {
    const LzToken& t = tokens[i];
    if (t.kind == TokenKind::kEntryEnd) {
      // A table set right after this entry's end is announced here; one in a later chunk
      // comes with a switch code at the next entry's start.
      EndEntry(i + 1 == count && !lastInChunk);
      continue;
    }
    WriteToken(t, i);
    pos += TokenBytes(t);
  }
}

uint64_t LzBlockCoder::PlanTableSet(const uint8_t* lengths, TableSetPlan* plan) {
  static const uint8_t kZero[kTableLengths] = {};
  TablePlan absolute, delta;
  PlanBest(lengths, kZero, &absolute);
  PlanBest(lengths, prevLengths, &delta);
  plan->delta = delta.bits < absolute.bits;
  const TablePlan& best = plan->delta ? delta : absolute;
  plan->count = best.count;
  std::memcpy(plan->codeLengths, best.codeLengths, sizeof plan->codeLengths);
  for (int k = 0; k < best.count; ++k) {
    plan->steps[k][0] = best.steps[k].sym;
    plan->steps[k][1] = best.steps[k].extraBits;
    plan->steps[k][2] = best.steps[k].extra;
  }
  return best.bits;
}

void LzBlockCoder::WriteTableSet(const TableSetPlan& plan) {
  bits.AlignToByte();
  bits.Write(0, 1);   // an LZ block
  bits.Write(plan.delta ? 1 : 0, 1);
  LengthsHeaderBits(plan.codeLengths, &bits);
  uint16_t lengthCodes[kLengthsSymbols];
  BuildCanonicalCodes(plan.codeLengths, kLengthsSymbols, lengthCodes);
  for (int k = 0; k < plan.count; ++k) {
    const uint8_t* step = plan.steps[k];
    bits.Write(lengthCodes[step[0]], plan.codeLengths[step[0]]);
    bits.Write(step[2], step[1]);
  }
  std::memcpy(prevLengths, codes.lengths, kTableLengths);
  haveTables = true;
}

void LzBlockCoder::WriteToken(const LzToken& t, size_t index) {
  switch (t.kind) {
    case TokenKind::kLiteral:
      WriteSymbol(t.lit);
      break;
    case TokenKind::kMatch:
      if (t.len == 2) {
        uint32_t d1 = t.dist - 1;
        int k = ShortSlot(d1);
        WriteSymbol(kSymShortFirst + k);
        bits.Write(d1 - kShortBase[k], kShortBits[k]);
      } else {
        uint32_t lc = t.len - MinLongLength(t.dist);
        int k = LengthSlot(lc);
        WriteSymbol(kSymLongFirst + k);
        bits.Write(lc - kLengthBase[k], kLengthBits[k]);
        WriteLongDistance(t.dist, index);
      }
      break;
    case TokenKind::kRecent: {
      assert(recent.dists[t.lit] == t.dist);
      WriteSymbol(kSymRepFirst + t.lit);
      uint32_t lc = t.len - 2;
      int k = LengthSlot(lc);
      WriteSymbol(kRepLenOffset + k);
      bits.Write(lc - kLengthBase[k], kLengthBits[k]);
      break;
    }
    case TokenKind::kRepeatLast:
      assert(recent.lastLen == t.len && recent.lastDist == t.dist);
      WriteSymbol(kSymRepeatLast);
      break;
    case TokenKind::kFilter:
      WriteSymbol(kSymFilter);
      WriteFilterRecord((*filters)[t.dist - filterBase]);
      break;
    case TokenKind::kEntryEnd:
      break;
  }
  recent.Apply(t);
}

void LzBlockCoder::WriteLongDistance(uint32_t dist, size_t index) {
  uint32_t d1 = dist - 1;
  int slot = DistSlot(d1);
  int b = kDistSlots.bits[slot];
  uint32_t extra = d1 - kDistSlots.base[slot];
  WriteSymbol(kDistOffset + slot);
  if (slot < 10) {
    bits.Write(extra, b);
    return;
  }
  if (b > 4) bits.Write(extra >> 4, b - 4);
  switch (lowMode[index]) {
    case 0: WriteSymbol(kLowDistOffset + (extra & 15)); break;
    case 1: WriteSymbol(kLowDistOffset + kLowDistRepeat); break;
    default: break;
  }
}

void LzBlockCoder::EndEntry(bool newTablesNext) {
  WriteSymbol(kSymBlockEnd);
  bits.Write(0, 1);
  bits.Write(newTablesNext ? 1 : 0, 1);
  bits.AlignToByte();
  FlushBytes();
  output->EndPacked();
  haveTables = !newTablesNext;
}

// A filter record: the filter's number (only when it differs from the last one used), the
// block's offset from the decode position, its length (only when it changed), the channel count
// for delta, and on first use the program itself.
void LzBlockCoder::WriteFilterRecord(const FilterRecord& rec) {
  const int kind = static_cast<int>(rec.kind);
  const bool isNew = definedKinds[kind] < 0;
  const int num = isNew ? filterCount : definedKinds[kind];
  assert(rec.start >= pos && rec.start - pos < kMaxMatch);
  FilterRecordFields f;
  f.hasNumber = isNew || num != lastFilter;
  f.filterNumber = static_cast<uint32_t>(num);
  f.blockStart = static_cast<uint32_t>(rec.start - pos);
  const uint32_t lastLength = isNew ? 0 : lastLengths[num];
  f.hasLength = rec.length != lastLength;
  f.blockLength = rec.length;
  if (rec.kind == FilterKind::kDelta) {
    f.regMask = 1;  // R0: the channel count
    f.regs[0] = rec.channels;
  }
  if (isNew) {
    const uint8_t* code;
    uint32_t size;
    FilterProgramCode(rec.kind, &code, &size);
    f.code.assign(code, code + size);
  }
  std::vector<uint8_t> framed;
  bool ok = BuildFilterRecord(f, &framed);
  assert(ok);
  (void)ok;
  for (uint8_t b : framed) bits.Write(b, 8);
  if (isNew) {
    definedKinds[kind] = filterCount++;
    lastLengths.push_back(0);
  }
  lastFilter = num;
  lastLengths[num] = rec.length;
}

void LzBlockCoder::YieldStream(std::vector<uint8_t>* prefix) {
  prefix->clear();
  if (!haveTables) return;
  assert(bits.IsAligned() && bits.Bytes().empty());
  WriteSymbol(kSymBlockEnd);
  bits.Write(1, 1);   // a new block header follows within the entry
  *prefix = bits.Finish();
  haveTables = false;
}

void LzBlockCoder::ReturnAfterYield(std::vector<uint8_t>* suffix) {
  assert(!haveTables && bits.IsAligned() && bits.Bytes().empty());
  TableSetPlan plan;
  PlanTableSet(codes.lengths, &plan);  // changes of 0 against the set the decoder holds
  WriteTableSet(plan);
  lastLow = 0;  // a table set clears the decoder's low distance bits
  WriteSymbol(kSymBlockEnd);
  bits.Write(0, 1);  // the entry ends here
  bits.Write(1, 1);  // and the next one starts with a block header
  const std::vector<uint8_t> tail = bits.Finish();
  suffix->insert(suffix->end(), tail.begin(), tail.end());
  haveTables = false;
}

void LzBlockCoder::FlushBytes() {
  bits.TakeBytes(&pendingOut);
  if (!pendingOut.empty()) output->WritePacked(pendingOut.data(), pendingOut.size());
  pendingOut.clear();
}

}  // namespace lzenc
