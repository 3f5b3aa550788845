// Sine and cosine of an extended value, correctly rounded to extended
// precision, in the same way on every processor: the argument is reduced by
// a multiple of pi/2 and the Taylor series is summed in fixed point of 256
// bits, and of 512 or 1024 bits when the error bound of that sum still
// straddles a rounding boundary. Neither the processor's sine nor the C
// library's is used: they differ between systems in the last bit.
#include <cstdint>

#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "platform/wide_arithmetic.h"

namespace {

constexpr int kBias = 16383;
constexpr int kConstantLimbs = 20;  // fraction limbs of the constants below

// pi/2 and 2/pi, most significant limb first: the whole part, then 20
// limbs of the fraction, truncated.
constexpr std::uint64_t kHalfPi[kConstantLimbs + 1] = {
    0x0000000000000001, 0x921fb54442d18469, 0x898cc51701b839a2, 0x52049c1114cf98e8, 0x04177d4c76273644,
    0xa29410f31c6809bb, 0xdf2a33679a748636, 0x605614dbe4be286e, 0x9fc26adadaa3848b, 0xc90b6aecc4bcfd8d,
    0xe89885d34c6fdad6, 0x17feb96de80d6fdb, 0xdc70d7f6b5133f4b, 0x5d3e4822f8963fcc, 0x9250cca3d9c8b67b,
    0x8400f97142c77e0b, 0x31b4906c38aba734, 0xd22c7f51fa499ebf, 0x06caba47b9475b2c, 0x38c5e6ac410aa577,
    0x3daa520ee12d2cda};
constexpr std::uint64_t kTwoOverPi[kConstantLimbs + 1] = {
    0x0000000000000000, 0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484, 0xe99c7026b45f7e41,
    0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f, 0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7,
    0x4f463f669e5fea2d, 0x7527bac7ebe5f17b, 0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab,
    0xf0cfbc209af4361d};

// A nonnegative fixed-point number: limb[N] is the whole part, limbs N-1 down
// to 0 the fraction, least significant first.
template <int N>
struct Fixed {
  std::uint64_t limb[N + 1];
};

template <int N>
Fixed<N> FromConstant(const std::uint64_t (&mostSignificantFirst)[kConstantLimbs + 1]) {
  Fixed<N> f;
  for (int i = 0; i <= N; ++i) f.limb[N - i] = mostSignificantFirst[i];
  return f;
}

template <int N>
Fixed<N> Add(const Fixed<N>& a, const Fixed<N>& b) {
  Fixed<N> sum;
  std::uint64_t carry = 0;
  for (int i = 0; i <= N; ++i) {
    const std::uint64_t partial = a.limb[i] + carry;
    carry = partial < carry;
    sum.limb[i] = partial + b.limb[i];
    carry += sum.limb[i] < partial;
  }
  return sum;
}

// a - b for a >= b.
template <int N>
Fixed<N> Subtract(const Fixed<N>& a, const Fixed<N>& b) {
  Fixed<N> difference;
  std::uint64_t borrow = 0;
  for (int i = 0; i <= N; ++i) {
    const std::uint64_t partial = a.limb[i] - borrow;
    borrow = a.limb[i] < borrow;
    difference.limb[i] = partial - b.limb[i];
    borrow += partial < b.limb[i];
  }
  return difference;
}

template <int N>
bool Less(const Fixed<N>& a, const Fixed<N>& b) {
  for (int i = N; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  }
  return false;
}

// The product, truncated to N fraction limbs: less than one unit of the last
// limb too small. The whole part must stay below 2^64.
template <int N>
Fixed<N> Multiply(const Fixed<N>& a, const Fixed<N>& b) {
  std::uint64_t full[2 * N + 3] = {};
  for (int i = 0; i <= N; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j <= N; ++j) {
      const Wide128 p = MultiplyWide(a.limb[i], b.limb[j]);
      std::uint64_t low = p.low + carry;
      std::uint64_t high = p.high + (low < carry);
      full[i + j] += low;
      high += full[i + j] < low;
      carry = high;
    }
    for (int k = i + N + 1; carry; ++k) {
      full[k] += carry;
      carry = full[k] < carry;
    }
  }
  Fixed<N> product;
  for (int i = 0; i <= N; ++i) product.limb[i] = full[i + N];
  return product;
}

// a * k, exact as long as the whole part stays below 2^64.
template <int N>
Fixed<N> MultiplyByWhole(const Fixed<N>& a, std::uint64_t k) {
  Fixed<N> product;
  std::uint64_t carry = 0;
  for (int i = 0; i <= N; ++i) {
    const Wide128 p = MultiplyWide(a.limb[i], k);
    product.limb[i] = p.low + carry;
    carry = p.high + (product.limb[i] < carry);
  }
  return product;
}

// a / d for d < 2^32, truncated: the long division runs over 32-bit halves so
// that every step fits 64 bits.
template <int N>
Fixed<N> DivideBySmall(const Fixed<N>& a, std::uint32_t d) {
  Fixed<N> quotient;
  std::uint64_t remainder = 0;
  for (int i = N; i >= 0; --i) {
    const std::uint64_t upper = remainder << 32 | a.limb[i] >> 32;
    remainder = upper % d;
    const std::uint64_t lower = remainder << 32 | (a.limb[i] & 0xffffffff);
    remainder = lower % d;
    quotient.limb[i] = (upper / d) << 32 | lower / d;
  }
  return quotient;
}

template <int N>
bool IsZero(const Fixed<N>& a) {
  for (int i = 0; i <= N; ++i) {
    if (a.limb[i]) return false;
  }
  return true;
}

// Sum of the alternating series sum (-1)^k t_k with t_0 = 1 and t_k = t_(k-1)
// * z / ((2k + first - 1) (2k + first)): sin(r) / r for first = 1 and cos(r)
// for first = 0, with z = r^2 below 0.7. Positive and negative terms are
// summed apart and subtracted once.
template <int N>
Fixed<N> Series(const Fixed<N>& z, int first) {
  Fixed<N> term{}, positive{}, negative{};
  term.limb[N] = 1;
  positive.limb[N] = 1;
  for (std::uint32_t k = 1; !IsZero(term); ++k) {
    term = DivideBySmall(Multiply(term, z), (2 * k + first - 1) * (2 * k + first));
    if (k & 1) {
      negative = Add(negative, term);
    } else {
      positive = Add(positive, term);
    }
  }
  return Subtract(positive, negative);
}

// The rounded 64 bits of a fixed-point value: false if it is too small for
// its precision or exactly halfway, where the rounding is not decided.
template <int N>
bool RoundToExtended(const Fixed<N>& v, int& exponent, std::uint64_t& significand) {
  int top = 64 * N + 63;
  while (top >= 0 && !(v.limb[top / 64] >> (top % 64) & 1)) --top;
  if (top < 64) return false;
  const auto bit = [&v](int position) { return v.limb[position / 64] >> (position % 64) & 1; };
  significand = 0;
  for (int position = top; position > top - 64; --position) significand = significand << 1 | bit(position);
  bool below = false;  // any bit below the rounding bit
  for (int position = top - 65; position >= 0 && !below; --position) below = bit(position);
  const bool half = bit(top - 64);
  if (half && !below) return false;
  exponent = top - 64 * N + kBias;
  if (half && ++significand == 0) {
    significand = std::uint64_t(1) << 63;
    ++exponent;
  }
  return true;
}

// One attempt at N fraction limbs; false when the error bound does not
// decide the rounding.
template <int N>
bool SineOrCosine(bool cosine, bool negativeArgument, int e, std::uint64_t significand, ExtendedFields& result) {
  // |x| = significand * 2^(e - 63), exact in fixed point for -40 <= e < 63.
  Fixed<N> x{};
  const int lowest = 64 * N + e - 63;
  x.limb[lowest / 64] = significand << (lowest % 64);
  if (lowest % 64) x.limb[lowest / 64 + 1] = significand >> (64 - lowest % 64);
  // x = k * pi/2 + r with k the nearest whole number to x * 2/pi.
  const Fixed<N> quotient = Multiply(x, FromConstant<N>(kTwoOverPi));
  const std::uint64_t k = quotient.limb[N] + (quotient.limb[N - 1] >> 63);
  const Fixed<N> multiple = MultiplyByWhole(FromConstant<N>(kHalfPi), k);
  const bool negativeRemainder = Less(x, multiple);
  const Fixed<N> r = negativeRemainder ? Subtract(multiple, x) : Subtract(x, multiple);
  // By quadrant: sin x is sin r, cos r, -sin r, -cos r; cos x is cos r,
  // -sin r, -cos r, sin r.
  const unsigned quadrant = unsigned(k & 3);
  const bool useCosine = cosine ? !(quadrant & 1) : (quadrant & 1);
  bool negative = cosine ? (quadrant == 1 || quadrant == 2) : (negativeArgument != (quadrant >= 2));
  if (!useCosine && negativeRemainder) negative = !negative;
  const Fixed<N> z = Multiply(r, r);
  const Fixed<N> value = useCosine ? Series(z, 0) : Multiply(r, Series(z, 1));
  // Error bound in units of the last limb: the series' truncations stay far
  // below 2^20 of them, and pi/2 truncated adds up to one per unit of k.
  Fixed<N> error{};
  error.limb[0] = (std::uint64_t(1) << 20) + k;
  if (Less(value, error)) return false;
  int lowExponent, highExponent;
  std::uint64_t lowSignificand, highSignificand;
  if (!RoundToExtended(Subtract(value, error), lowExponent, lowSignificand) ||
      !RoundToExtended(Add(value, error), highExponent, highSignificand) || lowExponent != highExponent ||
      lowSignificand != highSignificand) {
    return false;
  }
  result = {lowSignificand, std::uint16_t((negative ? 0x8000 : 0) | lowExponent)};
  return true;
}

[[gnu::noinline]] Extended Evaluate(bool cosine, Extended argument, const void* where) {
  const ExtendedFields fields = FieldsOf(argument);
  const bool negative = fields.signExponent >> 15;
  const int exponent = fields.signExponent & 0x7fff;
  if (exponent == 0x7fff || (exponent != 0 && !(fields.significand >> 63))) {
    RuntimeError(kInvalidFloatOperation, where);  // infinity, NaN or an invalid encoding
  }
  const int e = exponent - kBias;  // |x| = significand * 2^(e - 63)
  if (e >= 63) RuntimeError(kInvalidFloatOperation, where);  // too large to reduce
  // Below 2^-40 (zero and denormals included) sin x = x - x^3/6 rounds to x,
  // and cos x = 1 - x^2/2 to 1.
  if (fields.significand == 0 || e < -40) return cosine ? Extended(1) : argument;
  ExtendedFields result;
  if (SineOrCosine<4>(cosine, negative, e, fields.significand, result) ||
      SineOrCosine<8>(cosine, negative, e, fields.significand, result) ||
      SineOrCosine<16>(cosine, negative, e, fields.significand, result)) {
    return FromFields(result);
  }
  // Not decided even at 1024 bits: no extended argument is known to get here.
  RuntimeError(kInvalidFloatOperation, where);
}

}  // namespace

Extended SinExt(Extended x) { return Evaluate(false, x, ERROR_LOCATION()); }
Extended CosExt(Extended x) { return Evaluate(true, x, ERROR_LOCATION()); }
