// Holders of Arb's and FLINT's values, which clear what they hold when they go, so that no path
// out of a function (a return or an exception) leaks one. Internal to the analysis library.
// Each keeps its value in v in Arb's own form, an array of one, which passes to Arb's functions
// as it is.
#pragma once

#include <acb.h>
#include <arb.h>
#include <flint/fmpz.h>

// An exact binary number; copyable and ordered, so that pieces of the range can be held in
// containers and sorted.
class TExact {
 public:
  TExact() { arf_init(v); }
  explicit TExact(double d) : TExact() { arf_set_d(v, d); }
  TExact(const TExact& other) : TExact() { arf_set(v, other.v); }
  TExact& operator=(const TExact& other) {
    arf_set(v, other.v);
    return *this;
  }
  ~TExact() { arf_clear(v); }
  bool operator==(const TExact& other) const { return arf_equal(v, other.v); }
  bool operator<(const TExact& other) const { return arf_cmp(v, other.v) < 0; }
  // The nearest double below it, above it, and to it.
  double Down() const { return arf_get_d(v, ARF_RND_FLOOR); }
  double Up() const { return arf_get_d(v, ARF_RND_CEIL); }
  double Nearest() const { return arf_get_d(v, ARF_RND_NEAR); }
  arf_t v;
};

// A real ball, 0 when made; copyable.
class TBall {
 public:
  TBall() { arb_init(v); }
  TBall(const TBall& other) : TBall() { arb_set(v, other.v); }
  TBall& operator=(const TBall& other) {
    arb_set(v, other.v);
    return *this;
  }
  ~TBall() { arb_clear(v); }
  arb_t v;
};

// A complex ball, 0 when made.
class TComplexBall {
 public:
  TComplexBall() { acb_init(v); }
  TComplexBall(const TComplexBall&) = delete;
  TComplexBall& operator=(const TComplexBall&) = delete;
  ~TComplexBall() { acb_clear(v); }
  acb_t v;
};

// A whole number of any size, 0 when made.
class TInteger {
 public:
  TInteger() { fmpz_init(v); }
  TInteger(const TInteger&) = delete;
  TInteger& operator=(const TInteger&) = delete;
  ~TInteger() { fmpz_clear(v); }
  fmpz_t v;
};

// An upper bound of a magnitude (a ball's radius), 0 when made.
class TMagnitude {
 public:
  TMagnitude() { mag_init(v); }
  TMagnitude(const TMagnitude&) = delete;
  TMagnitude& operator=(const TMagnitude&) = delete;
  ~TMagnitude() { mag_clear(v); }
  mag_t v;
};

// A vector of length real balls, each 0 when made: a series' coefficients, or a value per node.
class TBallVector {
 public:
  explicit TBallVector(slong length) : v(_arb_vec_init(length)), length_(length) {}
  TBallVector(const TBallVector&) = delete;
  TBallVector& operator=(const TBallVector&) = delete;
  ~TBallVector() { _arb_vec_clear(v, length_); }
  arb_ptr v;

 private:
  slong length_;
};

// A vector of length complex balls, each 0 when made.
class TComplexBallVector {
 public:
  explicit TComplexBallVector(slong length) : v(_acb_vec_init(length)), length_(length) {}
  TComplexBallVector(const TComplexBallVector&) = delete;
  TComplexBallVector& operator=(const TComplexBallVector&) = delete;
  ~TComplexBallVector() { _acb_vec_clear(v, length_); }
  acb_ptr v;

 private:
  slong length_;
};
