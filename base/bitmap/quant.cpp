// Colour quantizers and dithering.
#include "base/bitmap/quant.hpp"

#include <cstdlib>
#include <initializer_list>

#include "base/_util.hpp"

namespace {

// ---- image access ----

inline sInt LevelPixels(const sQuantSource& s, sInt level) {
  sInt n = (s.Width >> level) * (s.Height >> level);
  sVERIFY(n > 0);
  return n;
}

sInt TotalPixels(const sQuantSource& s) {
  sVERIFY(s.Levels >= 1);
  sInt n = 0;
  for (sInt l = 0; l < s.Levels; l++) n += LevelPixels(s, l);
  return n;
}

inline void PutIndex(const sQuantTarget& t, sInt i, sInt index) {
  if (!t.Index4) {
    t.Indices[i] = sU8(index);
    return;
  }
  sU8& b = t.Indices[i >> 1];
  b = (i & 1) ? sU8((b & 0x0f) | (index << 4)) : sU8((b & 0xf0) | (index & 0x0f));
}

inline sInt Ch(sU32 c, sInt shift) { return sInt((c >> shift) & 255); }

// Index of the palette entry nearest to c by the sum of the absolute red, green and blue differences
// (the first on ties).
sInt NearestRgb(const sU32* pal, sInt count, sU32 c) {
  sInt best = 0, bestDist = 1 << 30;
  for (sInt i = 0; i < count; i++) {
    sInt d = sColorError(Ch(c, 16) - Ch(pal[i], 16)) + sColorError(Ch(c, 8) - Ch(pal[i], 8)) +
             sColorError(Ch(c, 0) - Ch(pal[i], 0));
    if (d < bestDist) bestDist = d, best = i;
  }
  return best;
}

// Maps every pixel of every level through map (ARGB8888 colour -> palette index). With dithering, each level
// is diffused row by row: channels in 16.16, the carried error added and clamped to 0..0xFF0000, the error of
// a pixel (its own value minus the chosen entry's) spread 7/16 right, 3/16 below left, 5/16 below and the
// remainder below right.
template <class Map>
void MapImage(const sQuantTarget& t, const sQuantSource& s, const sU32* pal, sBool dither, Map map) {
  const sU32* px = s.Pixels;
  sInt out = 0;
  for (sInt l = 0; l < s.Levels; l++) {
    sInt w = s.Width >> l, h = s.Height >> l, n = LevelPixels(s, l);
    if (!dither) {
      for (sInt i = 0; i < n; i++) PutIndex(t, out + i, map(px[i]));
    } else {
      // Two rows of accumulators, three channels, one spare column on each side.
      sInt* acc = static_cast<sInt*>(std::calloc(size_t(2 * 3 * (w + 2)), sizeof(sInt)));
      for (sInt y = 0; y < h; y++) {
        sInt* cur = acc + (y & 1) * 3 * (w + 2);
        sInt* below = acc + ((y + 1) & 1) * 3 * (w + 2);
        for (sInt k = 0; k < 3; k++) cur[k] = cur[3 * (w + 1) + k] = 0;  // spare columns carry nothing
        for (sInt x = 0; x < w; x++) {
          sU32 c = px[y * w + x];
          sInt* a = cur + 3 * (x + 1);
          sInt own[3] = {Ch(c, 16) << 16, Ch(c, 8) << 16, Ch(c, 0) << 16};
          sInt v[3];
          for (sInt k = 0; k < 3; k++) {
            v[k] = sClamp(own[k] + a[k], 0xFF0000, 0) >> 16;
            a[k] = 0;
          }
          sInt index = map((c & 0xff000000u) | sU32(v[0]) << 16 | sU32(v[1]) << 8 | sU32(v[2]));
          PutIndex(t, out + y * w + x, index);
          const sInt chosen[3] = {Ch(pal[index], 16), Ch(pal[index], 8), Ch(pal[index], 0)};
          sInt* b = below + 3 * (x + 1);
          for (sInt k = 0; k < 3; k++) {
            sInt e = own[k] - (chosen[k] << 16);
            sInt e7 = e * 7 / 16, e3 = e * 3 / 16, e5 = e * 5 / 16;
            a[3 + k] += e7;
            b[k - 3] += e3;
            b[k] += e5;
            b[k + 3] += e - e7 - e3 - e5;
          }
        }
      }
      std::free(acc);
    }
    px += n;
    out += n;
  }
}

// ---- node pools and trees ----

// K children: 8 for the octree (red, green, blue), 16 for the hextree (alpha, red, green, blue).
template <sInt K>
struct TreeNode {
  static constexpr sInt Channels = K == 8 ? 3 : 4;
  sU32 Pixels;          // pixels that ended here
  sU32 Passes;          // pixels that walked through while it had children; 0 marks a leaf
  sU32 Sum[Channels];   // channel sums, most significant child bit first
  sU8 Index;            // palette index
  sInt Child[K];        // pool indices, -1 for none
  sInt Prev, Next;      // the count-ordered list of reducible nodes of its level
};
static_assert(sizeof(TreeNode<8>) == 64 && sizeof(TreeNode<16>) == 100);

template <sInt K>
class NodePool {
 public:
  void Init(sInt count, const sChar* name) {
    Nodes = static_cast<TreeNode<K>*>(std::malloc(size_t(count) * sizeof(TreeNode<K>)));
    sVERIFY(Nodes);
    Capacity = count, Used = 0, FreeList = -1, Live = 0;
    sLog("Preallocated %d bytes for %s-nodes!\n", count * sInt(sizeof(TreeNode<K>)), name);
  }
  sInt NewNode() {
    sInt n = FreeList;
    if (n >= 0) {
      FreeList = Nodes[n].Next;
    } else {
      sVERIFY(Used < Capacity);
      n = Used++;
    }
    TreeNode<K>& node = Nodes[n];
    node = TreeNode<K>{};
    for (sInt& c : node.Child) c = -1;
    node.Prev = node.Next = -1;
    Live++;
    return n;
  }
  void Release(sInt n) {
    Nodes[n].Next = FreeList;
    FreeList = n;
    Live--;
  }
  void Free() {
    std::free(Nodes);
    Nodes = nullptr;
  }

  TreeNode<K>* Nodes = nullptr;
  sInt Capacity = 0, Used = 0, FreeList = -1, Live = 0;
};

template <sInt K>
class Tree {
 public:
  using Node = TreeNode<K>;
  static constexpr sInt C = Node::Channels;
  static constexpr sInt Depth = K == 8 ? 8 : 16;  // bit positions walked, highest first

  Tree(sInt poolSize, const sChar* name) {
    Pool.Init(poolSize, name);
    Root = Pool.NewNode();
    for (sInt& h : Head) h = -1;
  }
  ~Tree() { Pool.Free(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node& N(sInt i) { return Pool.Nodes[i]; }

  // The channels of a colour, most significant child bit first.
  static void Split(sU32 c, sInt* ch) {
    if (C == 4) *ch++ = Ch(c, 24);
    ch[0] = Ch(c, 16), ch[1] = Ch(c, 8), ch[2] = Ch(c, 0);
  }
  static sInt ChildIndex(const sInt* ch, sInt bit) {
    if (bit >= 8) return 0;
    sInt idx = 0;
    for (sInt k = 0; k < C; k++) idx = idx << 1 | ((ch[k] >> bit) & 1);
    return idx;
  }

  sInt AddChild(sInt node, sInt idx) {
    sInt c = Pool.NewNode();
    N(node).Child[idx] = c;
    return c;
  }

  // Adds one pixel. With `ordered`, reducible nodes are kept in their levels' count-ordered lists.
  void Insert(sU32 colour, sBool ordered) {
    sInt ch[4];
    Split(colour, ch);
    sInt node = Root;
    for (sInt bit = Depth - 1; bit >= 0; bit--) {
      sInt idx = ChildIndex(ch, bit);
      sInt c = N(node).Child[idx];
      if (c < 0) {
        node = c = AddChild(node, idx);
        if (bit == 0) {
          Leaves++;
          break;
        }
        N(c).Passes = 1;
        if (ordered) PushFront(bit, c);
        continue;
      }
      node = c;
      if (N(c).Passes == 0) break;  // a leaf ends the walk
      N(c).Passes++;
      if (ordered) MoveUp(bit, c);
    }
    Node& end = N(node);
    end.Pixels++;
    for (sInt k = 0; k < C; k++) end.Sum[k] += sU32(ch[k]);
  }

  // Merges the first (least passed) node of the deepest non-empty level into a leaf.
  void Reduce() {
    sInt level = 1;
    while (level < Depth && Head[level] < 0) level++;
    sVERIFY(level < Depth);
    sInt n = Head[level];
    Node& node = N(n);
    sVERIFY(node.Pixels == 0);
    Unlink(level, n);
    sInt children = 0;
    for (sInt& c : node.Child) {
      if (c < 0) continue;
      node.Pixels += N(c).Pixels;
      for (sInt k = 0; k < C; k++) node.Sum[k] += N(c).Sum[k];
      Pool.Release(c);
      c = -1;
      children++;
    }
    node.Passes = 0;
    Leaves += 1 - children;
  }

  // Gives every node with pixels the next palette entry, in pre-order.
  sInt Palette(sU32* pal) {
    for (sInt i = 0; i < 256; i++) pal[i] = 0;
    sInt count = 0;
    PaletteWalk(Root, pal, count);
    return count;
  }

  // Octree mapping: the index of the leaf a colour reaches. A missing child gets a placeholder leaf whose
  // index is the entry nearest to the colour's representative at that level; later colours reuse it.
  sInt MapOrPlace(sU32 colour, const sU32* pal, sInt palCount, sInt& placeholders) {
    sInt ch[4];
    Split(colour, ch);
    sInt node = Root;
    for (sInt bit = Depth - 1; bit >= 0; bit--) {
      sInt idx = ChildIndex(ch, bit);
      sInt c = N(node).Child[idx];
      if (c < 0) {
        c = AddChild(node, idx);
        sInt high = (0xff << bit) & 0xff, low = (1 << bit) - 1;
        sU32 rep = 0;
        for (sInt k = 0; k < C; k++) rep = rep << 8 | sU32((ch[k] & high) + (ch[k] & low) / 2);
        N(c).Index = sU8(NearestRgb(pal, palCount, rep));
        placeholders++;
        return N(c).Index;
      }
      if (N(c).Passes == 0) return N(c).Index;
      node = c;
    }
    sVERIFY(false);
  }

  // Hextree mapping: the first node with pixels on the colour's path; a missing child is replaced by the
  // first existing sibling in the preference order.
  sInt MapNearestSibling(sU32 colour) {
    sInt ch[4];
    Split(colour, ch);
    sInt node = Root;
    for (sInt bit = Depth - 1; bit >= 0 && !N(node).Pixels; bit--) {
      sInt idx = ChildIndex(ch, bit);
      sInt c = N(node).Child[idx];
      if (c < 0) {
        const sU8* pref = sHextreePreference(idx);
        for (sInt i = 0; i < K - 1 && c < 0; i++) c = N(node).Child[pref[i]];
        sVERIFY(c >= 0);
      }
      node = c;
    }
    sVERIFY(N(node).Pixels);
    return N(node).Index;
  }

  NodePool<K> Pool;
  sInt Root;
  sInt Head[16];
  sInt Leaves = 0;

 private:
  void PaletteWalk(sInt n, sU32* pal, sInt& count) {
    Node& node = N(n);
    if (node.Pixels) {
      sVERIFY(count < 256);
      sU32 avg[4] = {255, 0, 0, 0};  // alpha, red, green, blue
      for (sInt k = 0; k < C; k++) avg[4 - C + k] = node.Sum[k] / node.Pixels;
      pal[count] = avg[0] << 24 | avg[1] << 16 | avg[2] << 8 | avg[3];
      node.Index = sU8(count++);
    }
    for (sInt c : node.Child)
      if (c >= 0) PaletteWalk(c, pal, count);
  }

  void PushFront(sInt level, sInt n) {
    N(n).Prev = -1;
    N(n).Next = Head[level];
    if (Head[level] >= 0) N(Head[level]).Prev = n;
    Head[level] = n;
  }
  void Unlink(sInt level, sInt n) {
    Node& node = N(n);
    if (node.Prev >= 0) N(node.Prev).Next = node.Next;
    else Head[level] = node.Next;
    if (node.Next >= 0) N(node.Next).Prev = node.Prev;
    node.Prev = node.Next = -1;
  }
  // Moves a node whose count grew towards the tail, past the nodes with a smaller count.
  void MoveUp(sInt level, sInt n) {
    sInt after = N(n).Next;
    if (after < 0 || N(after).Passes >= N(n).Passes) return;
    while (N(after).Next >= 0 && N(N(after).Next).Passes < N(n).Passes) after = N(after).Next;
    Unlink(level, n);
    sInt next = N(after).Next;
    N(n).Prev = after;
    N(n).Next = next;
    N(after).Next = n;
    if (next >= 0) N(next).Prev = n;
  }
};

// ---- median cut ----

struct CutColour {
  sInt C[3];  // red, green, blue
  sU32 Count;
  sInt Leaf;  // its node in the histogram tree
};

struct sCutBox {
  sInt Lo[3], Hi[3];
  sInt First, Count;  // its colours, a range of the colour list
  sU32 Hist[3][256];
  sU32 Pixels;
  sInt Mean[3];
  sU32 Volume;

  void Set(const sInt* lo, const sInt* hi) {
    Volume = 1;
    for (sInt k = 0; k < 3; k++) {
      Lo[k] = lo[k], Hi[k] = hi[k];
      Volume *= sU32(hi[k] - lo[k] + 1);
    }
  }

  // Histograms, count-weighted mean and tight bounds of the box's colours; an empty box keeps its bounds and
  // mean.
  void Shrink(const CutColour* cols) {
    for (auto& h : Hist)
      for (sU32& v : h) v = 0;
    Pixels = 0;
    if (Count == 0) return;
    sU64 sum[3] = {0, 0, 0};
    sInt lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (sInt i = First; i < First + Count; i++) {
      const CutColour& c = cols[i];
      Pixels += c.Count;
      for (sInt k = 0; k < 3; k++) {
        Hist[k][c.C[k]] += c.Count;
        sum[k] += sU64(c.C[k]) * c.Count;
        if (c.C[k] < lo[k]) lo[k] = c.C[k];
        if (c.C[k] > hi[k]) hi[k] = c.C[k];
      }
    }
    for (sInt k = 0; k < 3; k++) Mean[k] = sInt((sum[k] + Pixels / 2) / Pixels);
    Set(lo, hi);
  }

  // Splits along the longest channel (red before blue before green on ties) near the pixel median.
  void Split(sCutBox& other, CutColour* cols) {
    sInt axis = 0;
    if (Hi[2] - Lo[2] > Hi[axis] - Lo[axis]) axis = 2;
    if (Hi[1] - Lo[1] > Hi[axis] - Lo[axis]) axis = 1;
    const sInt lo = Lo[axis], hi = Hi[axis];
    const sU32* hist = Hist[axis];
    sU32 half = Pixels / 2, sum = 0;
    sInt v = lo, last = -1;
    while (v <= hi && sum < half) sum += hist[v], last = v++;
    sInt s = lo;
    if (last >= 0) {
      s = last + 1;
      if (s == 256) s = 255;
      else if (Pixels - sum < sum - hist[last]) s--;
    }
    if (s == lo) s = lo + 1;

    sInt keep = First;
    for (sInt i = First; i < First + Count; i++) {
      if (cols[i].C[axis] < s) {
        CutColour t = cols[i];
        cols[i] = cols[keep];
        cols[keep++] = t;
      }
    }
    other.First = keep;
    other.Count = First + Count - keep;
    Count = keep - First;
    sInt lo1[3], hi1[3], lo2[3], hi2[3];
    for (sInt k = 0; k < 3; k++) lo1[k] = lo2[k] = Lo[k], hi1[k] = hi2[k] = Hi[k];
    hi1[axis] = s - 1;
    lo2[axis] = s;
    Set(lo1, hi1);
    other.Set(lo2, hi2);
    Shrink(cols);
    other.Shrink(cols);
  }
};

void CollectLeaves(Tree<8>& tree, sInt n, sInt bit, sInt r, sInt g, sInt b, CutColour* out, sInt& count) {
  TreeNode<8>& node = tree.N(n);
  if (bit < 0) {
    out[count++] = CutColour{{r, g, b}, node.Pixels, n};
    return;
  }
  for (sInt i = 0; i < 8; i++) {
    sInt c = node.Child[i];
    if (c >= 0)
      CollectLeaves(tree, c, bit - 1, r | ((i >> 2) & 1) << bit, g | ((i >> 1) & 1) << bit, b | (i & 1) << bit, out,
                    count);
  }
}

// ---- neural network (NeuQuant over four channels: blue, green, red, alpha) ----

constexpr sInt kNetSize = 256;
constexpr sInt kNetBiasShift = 4;
constexpr sInt kCycles = 100;
constexpr sInt kIntBiasShift = 16;
constexpr sInt kIntBias = 1 << kIntBiasShift;
constexpr sInt kGammaShift = 10;
constexpr sInt kBetaShift = 10;
constexpr sInt kBeta = kIntBias >> kBetaShift;
constexpr sInt kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr sInt kInitRadius = (kNetSize >> 3) << 6;  // 32 neurons, 6 bias bits
constexpr sInt kRadiusBiasShift = 6;
constexpr sInt kRadiusDec = 30;
constexpr sInt kInitAlpha = 1 << 10;
constexpr sInt kRadBias = 1 << 8;
constexpr sInt kAlphaRadBias = 1 << 18;

struct Neural {
  sInt Net[kNetSize][4];
  sInt Freq[kNetSize], Bias[kNetSize];
  sInt RadPower[kNetSize >> 3];

  void sNeuralInit() {
    for (sInt i = 0; i < kNetSize; i++) {
      for (sInt k = 0; k < 4; k++) Net[i][k] = (i << (kNetBiasShift + 8)) / kNetSize;
      Freq[i] = kIntBias / kNetSize;
      Bias[i] = 0;
    }
  }

  // The winner by biased distance; every neuron's frequency and bias move.
  sInt sNeuralContest(const sInt* v) {
    sInt bestd = 0x7fffffff, bestBiasd = bestd, bestPos = -1, bestBiasPos = -1;
    for (sInt i = 0; i < kNetSize; i++) {
      sInt dist = 0;
      for (sInt k = 0; k < 4; k++) dist += std::abs(Net[i][k] - v[k]);
      if (dist < bestd) bestd = dist, bestPos = i;
      sInt biasDist = dist - (Bias[i] >> (kIntBiasShift - kNetBiasShift));
      if (biasDist < bestBiasd) bestBiasd = biasDist, bestBiasPos = i;
      sInt betaFreq = Freq[i] >> kBetaShift;
      Freq[i] -= betaFreq;
      Bias[i] += betaFreq << kGammaShift;
    }
    Freq[bestPos] += kBeta;
    Bias[bestPos] -= kBetaGamma;
    return bestBiasPos;
  }

  void sNeuralAlterSingle(sInt alpha, sInt i, const sInt* v) {
    for (sInt k = 0; k < 4; k++) Net[i][k] -= (alpha * (Net[i][k] - v[k])) / kInitAlpha;
  }

  void sNeuralAlterNeighbours(sInt rad, sInt i, const sInt* v) {
    sInt lo = i - rad, hi = i + rad;
    if (lo < -1) lo = -1;
    if (hi > kNetSize) hi = kNetSize;
    sInt j = i + 1, k = i - 1, q = 0;
    while (j < hi || k > lo) {
      sInt a = RadPower[++q];
      if (j < hi) {
        for (sInt c = 0; c < 4; c++) Net[j][c] -= (a * (Net[j][c] - v[c])) / kAlphaRadBias;
        j++;
      }
      if (k > lo) {
        for (sInt c = 0; c < 4; c++) Net[k][c] -= (a * (Net[k][c] - v[c])) / kAlphaRadBias;
        k--;
      }
    }
  }

  void SetRadPower(sInt rad, sInt alpha) {
    for (sInt i = 0; i < rad; i++) RadPower[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  }

  void sNeuralLearn(const sU32* pixels, sInt count, sInt factor) {
    sInt samples = count / factor;
    if (samples < 4096) samples = 4096;
    const sInt delta = samples / kCycles;
    const sInt alphaDec = 30 + (factor - 1) / 3;
    const sInt bytes = count * 4;
    sInt prime = 503;
    for (sInt p : {499, 491, 487}) {
      if (bytes % p != 0) {
        prime = p;
        break;
      }
    }
    const sInt step = prime % count;
    sInt alpha = kInitAlpha, radius = kInitRadius;
    sInt rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    SetRadPower(rad, alpha);
    sInt pos = 0;
    for (sInt i = 1; i <= samples; i++) {
      sU32 px = pixels[pos];
      const sInt v[4] = {Ch(px, 0) << kNetBiasShift, Ch(px, 8) << kNetBiasShift, Ch(px, 16) << kNetBiasShift,
                         Ch(px, 24) << kNetBiasShift};
      sInt j = sNeuralContest(v);
      sNeuralAlterSingle(alpha, j, v);
      if (rad) sNeuralAlterNeighbours(rad, j, v);
      pos += step;
      if (pos >= count) pos -= count;
      if (i % delta == 0) {
        alpha -= alpha / alphaDec;
        radius -= radius / kRadiusDec;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        SetRadPower(rad, alpha);
      }
    }
  }

  // Palette from the unbiased network: entry i takes the low bytes of neuron i.
  void Palette(sU32* pal) {
    for (sInt i = 0; i < kNetSize; i++) {
      sU32 c[4];
      for (sInt k = 0; k < 4; k++) c[k] = sU32(Net[i][k] >> kNetBiasShift) & 255;
      pal[i] = c[3] << 24 | c[2] << 16 | c[1] << 8 | c[0];
    }
  }
};

// The entry with the smallest sum of the four clamped byte differences, the first on ties.
sInt sNeuralMap(const sU32* pal, sU32 c) {
  sInt best = 0, bestDist = 1 << 30;
  for (sInt i = 0; i < kNetSize; i++) {
    sInt d = 0;
    for (sInt s = 0; s < 32; s += 8) d += sColorError(Ch(c, s) - Ch(pal[i], s));
    if (d < bestDist) bestDist = d, best = i;
  }
  return best;
}

}  // namespace

// ---- hextree preference order ----

const sU8* sHextreePreference(sInt c) {
  static sU8 lists[16][15];
  static bool built = false;
  sVERIFY(c >= 0 && c < 16);
  if (!built) {
    // Weight of the green, red and blue bits; the alpha bit does not count.
    auto weight = [](sInt i) { return 59 * ((i >> 1) & 1) + 30 * ((i >> 2) & 1) + 11 * (i & 1); };
    for (sInt m = 0; m < 16; m++) {
      sU8* l = lists[m];
      sInt n = 0;
      for (sInt i = 0; i < 16; i++)
        if (i != m) l[n++] = sU8(i);
      auto dist = [&](sInt i) { return sAbs(weight(i) - weight(m)); };
      // One pass per start position: the entry there sinks while its follower is strictly nearer.
      for (sInt s = 0; s < 15; s++) {
        for (sInt p = s; p < 14 && dist(l[p + 1]) < dist(l[p]); p++) {
          sU8 t = l[p];
          l[p] = l[p + 1];
          l[p + 1] = t;
        }
      }
    }
    built = true;
  }
  return lists[c];
}

// ---- the quantizers ----

void sQuantizeOctree(const sQuantTarget& target, const sQuantSource& source, sInt colours, sBool dither) {
  sVERIFY(colours >= 16 && colours <= 256);
  Tree<8> tree(10000, "octree");
  sInt total = TotalPixels(source);
  for (sInt i = 0; i < total; i++) {
    tree.Insert(source.Pixels[i], true);
    while (tree.Leaves > colours) tree.Reduce();
  }
  sInt count = tree.Palette(target.Palette);
  sInt placeholders = 0;
  MapImage(target, source, target.Palette, dither,
           [&](sU32 c) { return tree.MapOrPlace(c, target.Palette, count, placeholders); });
  sLog("OCT:octDummyCount: %d\n", placeholders);
}

void sQuantizeHextree(const sQuantTarget& target, const sQuantSource& source, sInt colours) {
  sVERIFY(colours >= 1 && colours <= 256);
  Tree<16> tree(20000, "hextree");
  sInt total = TotalPixels(source);
  for (sInt i = 0; i < total; i++) {
    tree.Insert(source.Pixels[i], true);
    while (tree.Leaves > colours) tree.Reduce();
  }
  tree.Palette(target.Palette);
  sLog("Hextree generated\n");
  sLog("Leafs:%d\n", tree.Leaves);
  sLog("Nodes:%d (%d KB)\n", tree.Pool.Live, tree.Pool.Live * sInt(sizeof(TreeNode<16>)) / 1024);
  sLog("References:%d\n", total);
  MapImage(target, source, target.Palette, false, [&](sU32 c) { return tree.MapNearestSibling(c); });
}

void sQuantizeMedianCut(const sQuantTarget& target, const sQuantSource& source, sInt colours, sBool dither) {
  sVERIFY(colours >= 1 && colours <= 256);
  Tree<8> tree(500000, "octree");
  sInt total = TotalPixels(source);
  for (sInt i = 0; i < total; i++) tree.Insert(source.Pixels[i], false);  // full depth: distinct colours

  CutColour* cols = static_cast<CutColour*>(std::malloc(size_t(tree.Leaves) * sizeof(CutColour)));
  sInt count = 0;
  CollectLeaves(tree, tree.Root, 7, 0, 0, 0, cols, count);
  sVERIFY(count == tree.Leaves);

  sCutBox* boxes = static_cast<sCutBox*>(std::calloc(256, sizeof(sCutBox)));
  boxes[0].First = 0;
  boxes[0].Count = count;
  boxes[0].Shrink(cols);
  sInt n = 1;
  while (n < colours) {
    sInt pick = 0;
    for (sInt i = 1; i < n; i++)
      if (boxes[i].Volume > boxes[pick].Volume) pick = i;
    boxes[pick].Split(boxes[n++], cols);
  }
  for (sInt i = 0; i < 256; i++) target.Palette[i] = 0;
  for (sInt b = 0; b < n; b++) {
    const sCutBox& box = boxes[b];
    target.Palette[b] = 0xff000000u | sU32(box.Mean[0]) << 16 | sU32(box.Mean[1]) << 8 | sU32(box.Mean[2]);
    for (sInt i = box.First; i < box.First + box.Count; i++) tree.N(cols[i].Leaf).Index = sU8(b);
  }
  std::free(boxes);
  std::free(cols);
  sInt placeholders = 0;
  MapImage(target, source, target.Palette, dither,
           [&](sU32 c) { return tree.MapOrPlace(c, target.Palette, n, placeholders); });
}

void sQuantizeNeural(const sQuantTarget& target, const sQuantSource& source, sInt samplingFactor) {
  sVERIFY(!target.Index4 && samplingFactor >= 1);
  Neural* net = static_cast<Neural*>(std::malloc(sizeof(Neural)));
  net->sNeuralInit();
  net->sNeuralLearn(source.Pixels, LevelPixels(source, 0), samplingFactor);
  net->Palette(target.Palette);
  std::free(net);
  sInt total = TotalPixels(source);
  for (sInt i = 0; i < total; i++) PutIndex(target, i, sNeuralMap(target.Palette, source.Pixels[i]));
}
