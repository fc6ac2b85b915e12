#pragma once
// Where the rows of a canned result go as its candidate rows come, chosen once per execution:
// straight into the result table, held back and stored in key order, the best rows of a TOP,
// groups, or one aggregate row folded while reading.

namespace detail {

class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // The sources' current candidate row; false once no later candidate can be stored.
  virtual bool Take() = 0;
  // After the last candidate, or an abort: what was held back is stored.
  virtual void Finish() = 0;
};

}  // namespace detail
