#include "decimalgrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr long long ExponentBound = 100000000000000000LL;  // 10^17
constexpr std::uint32_t LimbBase = 1000000000;
constexpr std::int64_t ExactInDouble = std::int64_t{1} << 53;

// A term whose leading digit lies ClusterGap places below min(0, e), where 10^e is the lowest
// digit of every larger term, moves the sum only by its sign. The larger terms sum to a
// multiple C of 10^e; C / d is either a midpoint between two doubles (a multiple of 2^-1075)
// or at least 10^min(0, e) * 2^-1075 / d (more than 10^(min(0, e) - 324) / d) from every one,
// and fewer than four terms of weights below 2^32 stay below 10^(min(0, e) - 329). So the
// rounding of the sum, and its sign, are those of C plus any small number of the same sign.
constexpr long long ClusterGap = 340;
// Where the smaller terms stand in, as that small number: a unit this far below min(0, e).
constexpr long long StickyPlaces = 350;

// A magnitude in base 10^9, least significant limb first, without leading zero limbs (empty
// for 0).
using TLimbs = std::vector<std::uint32_t>;

struct TSigned {
  bool Negative = false;
  TLimbs Limbs;
};

long long LeadOf(const TExactDecimal& x) {
  return x.Exponent + static_cast<long long>(x.Digits.size()) - 1;
}

void Trim(TLimbs& x) {
  while (!x.empty() && x.back() == 0) x.pop_back();
}

void MultiplySmall(TLimbs& x, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : x) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product % LimbBase);
    carry = product / LimbBase;
  }
  while (carry != 0) {
    x.push_back(static_cast<std::uint32_t>(carry % LimbBase));
    carry /= LimbBase;
  }
  Trim(x);
}

// x * 10^places, for places >= 0.
void ShiftUp(TLimbs& x, long long places) {
  if (x.empty()) return;
  std::uint32_t factor = 1;
  for (long long i = 0; i < places % 9; ++i) factor *= 10;
  MultiplySmall(x, factor);
  x.insert(x.begin(), static_cast<std::size_t>(places / 9), 0);
}

// The digits as limbs, times 10^places.
TLimbs LimbsOf(const std::string& digits, long long places) {
  TLimbs x;
  for (std::size_t end = digits.size(); end > 0;) {
    const std::size_t begin = end > 9 ? end - 9 : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = begin; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    x.push_back(limb);
    end = begin;
  }
  Trim(x);
  ShiftUp(x, places);
  return x;
}

int Compare(const TLimbs& a, const TLimbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a + b, or a - b for a >= b.
TLimbs AddMagnitudes(const TLimbs& a, const TLimbs& b, bool subtract) {
  TLimbs sum(std::max(a.size(), b.size()) + 1, 0);
  std::int64_t carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const std::int64_t left = i < a.size() ? a[i] : 0;
    const std::int64_t right = i < b.size() ? b[i] : 0;
    std::int64_t digit = left + (subtract ? -right : right) + carry;
    carry = 0;
    if (digit < 0) {
      digit += LimbBase;
      carry = -1;
    } else if (digit >= LimbBase) {
      digit -= LimbBase;
      carry = 1;
    }
    sum[i] = static_cast<std::uint32_t>(digit);
  }
  Trim(sum);
  return sum;
}

void Add(TSigned& sum, const TSigned& term) {
  if (sum.Negative == term.Negative || sum.Limbs.empty()) {
    if (sum.Limbs.empty()) sum.Negative = term.Negative;
    sum.Limbs = AddMagnitudes(sum.Limbs, term.Limbs, false);
  } else if (Compare(sum.Limbs, term.Limbs) >= 0) {
    sum.Limbs = AddMagnitudes(sum.Limbs, term.Limbs, true);
  } else {
    sum.Negative = term.Negative;
    sum.Limbs = AddMagnitudes(term.Limbs, sum.Limbs, true);
  }
}

// x / divisor, in place; returns the remainder.
std::uint32_t DivideSmall(TLimbs& x, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (std::size_t i = x.size(); i-- > 0;) {
    const std::uint64_t part = remainder * LimbBase + x[i];
    x[i] = static_cast<std::uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  Trim(x);
  return static_cast<std::uint32_t>(remainder);
}

// The decimal digits of x, the empty text for 0.
std::string DigitsOf(const TLimbs& x) {
  if (x.empty()) return {};
  std::string digits = std::to_string(x.back());
  for (std::size_t i = x.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(x[i]);
    digits.append(9 - limb.size(), '0');
    digits += limb;
  }
  return digits;
}

// A sum's terms of one size: their exact sum, a multiple of 10^Exponent.
struct TCluster {
  TSigned Sum;
  long long Exponent = 0;
};

struct TPart {
  const TExactDecimal* Number;
  std::uint32_t Weight;
  bool Negative;
};

// The terms' sum as clusters, largest first, each ClusterGap places or more below the one
// before it, so that each counts for the sum only by its sign below the first that is not 0.
std::vector<TCluster> ClustersOf(std::initializer_list<TDecimalTerm> terms) {
  std::vector<TPart> parts;
  for (const TDecimalTerm& term : terms) {
    if (term.Weight != 0 && !term.Number.Digits.empty())
      parts.push_back({&term.Number, term.Weight, term.Number.Negative != term.Negate});
  }
  std::sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) {
    return LeadOf(*a.Number) > LeadOf(*b.Number);
  });
  std::vector<TCluster> clusters;
  for (std::size_t first = 0; first < parts.size();) {
    std::size_t end = first + 1;
    long long low = parts[first].Number->Exponent;
    while (end < parts.size() && LeadOf(*parts[end].Number) > std::min(low, 0LL) - ClusterGap) {
      low = std::min(low, parts[end].Number->Exponent);
      ++end;
    }
    TCluster cluster;
    cluster.Exponent = low;
    for (std::size_t i = first; i < end; ++i) {
      TSigned term{parts[i].Negative, LimbsOf(parts[i].Number->Digits, parts[i].Number->Exponent - low)};
      MultiplySmall(term.Limbs, parts[i].Weight);
      Add(cluster.Sum, term);
    }
    clusters.push_back(std::move(cluster));
    first = end;
  }
  return clusters;
}

int SignOf(const TSigned& x) { return x.Limbs.empty() ? 0 : x.Negative ? -1 : 1; }

// The double nearest to m * 10^e / divisor. Truncated to k places after the point, the value
// lies between two neighbouring multiples of 10^-k, and so does that truncation with a 1
// appended when the rest is not 0; where every midpoint between two doubles near the value is
// a multiple of 10^-k, the two round alike.
double NearestOfScaled(TSigned m, long long e, std::uint32_t divisor) {
  std::uint32_t remainder = DivideSmall(m.Limbs, divisor);
  std::string digits = DigitsOf(m.Limbs);
  const long long size = static_cast<long long>(digits.size());
  // 10^lowLead <= |value| < 10^(highLead + 1).
  const long long highLead = digits.empty() ? e - 1 : e + size - 1;
  const long long lowLead = digits.empty() ? e - 10 : highLead;
  if (highLead >= 309) return m.Negative ? -HUGE_VAL : HUGE_VAL;
  if (highLead < -400) return 0;  // below half the least double
  // With 2^E <= |value|, the midpoints near it are multiples of 2^(E - 54), which have 54 - E
  // places after the point, and -E < 4 * max(0, -lowLead) + 1; none has more than 1075.
  const long long places = std::min(55 + 4 * std::max(0LL, -lowLead), 1100LL);
  const long long extra = std::max(0LL, places + e);
  for (long long i = 0; i < extra; ++i) {
    const std::uint64_t shifted = std::uint64_t{remainder} * 10;
    digits += static_cast<char>('0' + shifted / divisor);
    remainder = static_cast<std::uint32_t>(shifted % divisor);
  }
  long long exponent = e - extra;
  if (remainder != 0) {
    digits += '1';
    --exponent;
  }
  const std::string text = (m.Negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec == std::errc::result_out_of_range) return exponent < 0 ? 0 : m.Negative ? -HUGE_VAL : HUGE_VAL;
  return value == 0 ? 0 : value;
}

// The quotient when the sum and the divisor, scaled to whole numbers, are doubles exactly, as
// the division of two doubles rounds to nearest; nothing otherwise.
std::optional<double> NearestOfSmall(std::initializer_list<TDecimalTerm> terms,
                                     std::uint32_t divisor) {
  long long low = 0, high = 0;
  bool any = false;
  for (const TDecimalTerm& term : terms) {
    if (term.Weight == 0 || term.Number.Digits.empty()) continue;
    if (term.Number.Digits.size() > 15) return std::nullopt;
    low = any ? std::min(low, term.Number.Exponent) : term.Number.Exponent;
    high = any ? std::max(high, term.Number.Exponent) : term.Number.Exponent;
    any = true;
  }
  if (!any) return 0.0;
  if (high - low > 18 || low > 15 || low < -15) return std::nullopt;
  std::int64_t sum = 0;
  for (const TDecimalTerm& term : terms) {
    if (term.Weight == 0 || term.Number.Digits.empty()) continue;
    std::int64_t value = 0;
    for (const char digit : term.Number.Digits) value = value * 10 + (digit - '0');
    for (long long i = low; i < term.Number.Exponent; ++i) {
      if (__builtin_mul_overflow(value, std::int64_t{10}, &value)) return std::nullopt;
    }
    if (term.Number.Negative != term.Negate) value = -value;
    if (__builtin_mul_overflow(value, std::int64_t{term.Weight}, &value) ||
        __builtin_add_overflow(sum, value, &sum))
      return std::nullopt;
  }
  std::int64_t scale = 1;
  for (long long i = 0; i < (low < 0 ? -low : low); ++i) scale *= 10;
  if (low > 0 && __builtin_mul_overflow(sum, scale, &sum)) return std::nullopt;
  std::int64_t denominator = divisor;
  if (low < 0 && __builtin_mul_overflow(scale, denominator, &denominator)) return std::nullopt;
  if (sum > ExactInDouble || sum < -ExactInDouble || denominator > ExactInDouble)
    return std::nullopt;
  const double quotient = static_cast<double>(sum) / static_cast<double>(denominator);
  return quotient == 0 ? 0.0 : quotient;
}

}  // namespace

TExactDecimal ReadExactDecimal(const std::string& text) {
  TExactDecimal x;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long long fractionDigits = 0;
  bool afterPoint = false;
  for (; i < n && (text[i] == '.' || (text[i] >= '0' && text[i] <= '9')); ++i) {
    if (text[i] == '.') {
      afterPoint = true;
    } else {
      digits += text[i];
      if (afterPoint) ++fractionDigits;
    }
  }
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool below = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) below = text[i++] == '-';
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), ExponentBound);
    if (below) exponent = -exponent;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return x;
  const std::size_t last = digits.find_last_not_of('0');
  x.Negative = negative;
  x.Digits = digits.substr(first, last + 1 - first);
  x.Exponent = exponent - fractionDigits + static_cast<long long>(digits.size() - 1 - last);
  return x;
}

int SignOfSum(std::initializer_list<TDecimalTerm> terms) {
  for (const TCluster& cluster : ClustersOf(terms)) {
    if (const int sign = SignOf(cluster.Sum)) return sign;
  }
  return 0;
}

double NearestDoubleOf(std::initializer_list<TDecimalTerm> terms, std::uint32_t divisor) {
  if (const std::optional<double> quotient = NearestOfSmall(terms, divisor)) return *quotient;
  std::vector<TCluster> clusters = ClustersOf(terms);
  std::size_t top = 0;
  while (top < clusters.size() && clusters[top].Sum.Limbs.empty()) ++top;
  if (top == clusters.size()) return 0;
  int rest = 0;
  for (std::size_t i = top + 1; i < clusters.size() && rest == 0; ++i) rest = SignOf(clusters[i].Sum);
  TSigned m = std::move(clusters[top].Sum);
  long long e = clusters[top].Exponent;
  if (rest != 0) {
    // The smaller clusters as a unit StickyPlaces below min(0, e), of their sign.
    const long long places = std::max(e, 0LL) + StickyPlaces;
    ShiftUp(m.Limbs, places);
    e -= places;
    Add(m, TSigned{rest < 0, TLimbs{1}});
  }
  return NearestOfScaled(std::move(m), e, divisor);
}
