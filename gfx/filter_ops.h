// The colour filters as operations over pixels in place, in a scalar form
// (One) and a vector form (Vec) giving the same bytes; the same template
// rules as blend_ops.h (every function a template over the traits V).
//
// Vector form: each pixel's B, G, R, A on four 16-bit lanes; a filter works
// out each channel's candidate on all lanes and picks per lane.
#pragma once

#include "gfx/blend_ops.h"

namespace gfx_detail {

// 16-bit lane constants of one pixel (B, G, R, A), repeated.
template <class V>
inline typename V::T Lanes(int b, int g, int r, int a) {
  return V::Set64((uint64_t)(uint16_t)b | (uint64_t)(uint16_t)g << 16 | (uint64_t)(uint16_t)r << 32 |
                  (uint64_t)(uint16_t)a << 48);
}
template <class V>
inline typename V::T LaneMask(bool b, bool g, bool r, bool a) {
  return Lanes<V>(b ? 0xFFFF : 0, g ? 0xFFFF : 0, r ? 0xFFFF : 0, a ? 0xFFFF : 0);
}
// (x x m) >> N on lanes whose products stay below 65536.
template <class V, int N>
inline typename V::T MulShr(typename V::T x, typename V::T m) {
  return V::template Srli16<N>(V::MulLo16(x, m));
}
// y = (151 B + 77 G + 28 R) >> 8 of each pixel on all four of its lanes.
template <class V>
inline typename V::T LumaLanes(typename V::T x) {
  typename V::T p = V::MAdd16(x, Lanes<V>(151, 77, 28, 0));  // (151 B + 77 G), (28 R) per pixel
  typename V::T y = V::template Srli32<8>(V::Add32(p, V::template Shuffle32<0xB1>(p)));
  return V::template ShuffleHi16<0>(V::template ShuffleLo16<0>(y));
}
// Runs Op::Map over the 16-bit lanes of V::kPixels pixels in place.
template <class V, class Op>
inline void FilterVec(BYTE* p) {
  typename V::T v = V::Load(p);
  V::Store(p, V::Pack(Op::template Map<V>(V::Lo16(v)), Op::template Map<V>(V::Hi16(v))));
}

template <class V>
inline int Luma(const BYTE* p) {
  return (151 * p[0] + 77 * p[1] + 28 * p[2]) >> 8;
}

struct OpGray {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = p[1] = p[2] = (BYTE)Luma<V>(p);
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpGray>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    return Select<V>(AlphaLane16<V>(), x, LumaLanes<V>(x));
  }
};

struct OpSepia {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    int y = Luma<V>(p);
    p[0] = (BYTE)(y - ((56 * y) >> 8));
    p[1] = (BYTE)(y - (y >> 5));
    p[2] = (BYTE)(y + ((765 - 3 * y) >> 4));
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpSepia>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    using T = typename V::T;
    T y = LumaLanes<V>(x);
    T b = V::Sub16(y, MulShr<V, 8>(y, V::Set16(56)));
    T g = V::Sub16(y, V::template Srli16<5>(y));
    T r = V::Add16(y, V::template Srli16<4>(V::Sub16(V::Set16(765), V::MulLo16(y, V::Set16(3)))));
    return Select<V>(LaneMask<V>(1, 0, 0, 0), b,
                     Select<V>(LaneMask<V>(0, 1, 0, 0), g, Select<V>(LaneMask<V>(0, 0, 1, 0), r, x)));
  }
};

struct OpReddish {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = (BYTE)(p[0] - ((51 * p[0]) >> 8));
    p[1] = (BYTE)(p[1] - ((51 * p[1]) >> 8));
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpReddish>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    return V::Sub16(x, MulShr<V, 8>(x, Lanes<V>(51, 51, 0, 0)));
  }
};

struct OpBluish {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = (BYTE)(p[0] + ((p[0] >> 3) ^ 31));
    p[1] = (BYTE)(p[1] - p[1] / 4);
    p[2] = (BYTE)(p[2] - p[2] / 4);
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpBluish>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    using T = typename V::T;
    T b = V::Add16(x, V::Xor(V::template Srli16<3>(x), V::Set16(31)));
    T gr = V::Sub16(x, V::template Srli16<2>(x));
    return Select<V>(LaneMask<V>(1, 0, 0, 0), b, Select<V>(LaneMask<V>(0, 1, 1, 0), gr, x));
  }
};

struct OpNegative {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = (BYTE)(255 - p[0]);
    p[1] = (BYTE)(255 - p[1]);
    p[2] = (BYTE)(255 - p[2]);
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    // 255 - x of a byte is x XOR 255.
    V::Store(p, V::Xor(V::Load(p), V::Set32(0x00FFFFFFu)));
  }
};

struct OpRed {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[1] = (BYTE)(p[1] - ((80 * p[1]) >> 8));
    p[2] = (BYTE)(p[2] + ((765 - 3 * p[2]) >> 3));
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpRed>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    using T = typename V::T;
    T g = V::Sub16(x, MulShr<V, 8>(x, Lanes<V>(0, 80, 0, 0)));
    T r = V::Add16(x, V::template Srli16<3>(V::Sub16(V::Set16(765), V::MulLo16(x, V::Set16(3)))));
    return Select<V>(LaneMask<V>(0, 0, 1, 0), r, g);
  }
};

struct OpGreenish {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = (BYTE)(p[0] - ((96 * p[0]) >> 8));
    p[1] = (BYTE)(p[1] + ((p[1] >> 3) ^ 31));
    p[2] = (BYTE)(p[2] - ((96 * p[2]) >> 8));
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpGreenish>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    using T = typename V::T;
    T br = V::Sub16(x, MulShr<V, 8>(x, Lanes<V>(96, 0, 96, 0)));
    T g = V::Add16(x, V::Xor(V::template Srli16<3>(x), V::Set16(31)));
    return Select<V>(LaneMask<V>(0, 1, 0, 0), g, br);
  }
};

struct OpDeepRed {
  template <class V>
  void One(BYTE* p, const BYTE*, const BYTE*) const {
    p[0] = (BYTE)(p[0] - ((3 * p[0]) >> 2));
    p[1] = (BYTE)(p[1] - ((3 * p[1]) >> 2));
    p[2] = (BYTE)(p[2] + ((p[2] >> 3) ^ 31));
  }
  template <class V>
  void Vec(BYTE* p, const BYTE*, const BYTE*) const {
    FilterVec<V, OpDeepRed>(p);
  }
  template <class V>
  static typename V::T Map(typename V::T x) {
    using T = typename V::T;
    T bg = V::Sub16(x, MulShr<V, 2>(x, Lanes<V>(3, 3, 0, 0)));
    T r = V::Add16(x, V::Xor(V::template Srli16<3>(x), V::Set16(31)));
    return Select<V>(LaneMask<V>(0, 0, 1, 0), r, bg);
  }
};

}  // namespace gfx_detail
