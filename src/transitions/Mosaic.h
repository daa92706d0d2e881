// The mosaic: the slide cut into cells that fade in one after another, in an order the
// transition's seed decides.
#pragma once

#include <cstdint>

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

class TMosaicFilter : public TTransitionFilter {
 public:
  struct TOptions {
    int cols = 1;
    int rows = 1;
    int appearance = 0;  // the document's "appearence"
    int32_t seed = 0;
  };
  TMosaicFilter(const TFilterFrame& frame, const TOptions& options);

  int Cols() const { return cols_; }
  uint32_t Seed() const { return seed_; }
  int Rows() const { return rows_; }
  // The appearance as used: 0 to 99, or 1000.
  int Appearance() const { return appearance_; }
  // The range of the cells' start values: round(appearance × 100).
  int Spread() const { return appearance_ * 100; }
  // d at the current progress: round(p × (appearance × 100 + 256) − 256).
  int Threshold() const;
  // The alpha of a cell with that start value at threshold d; 0: not drawn.
  static int CellAlpha(int start, int threshold);
  // The cells' start values are drawn row by row, each row column by column.
  static int NextStart(TMosaicRandom& random, int spread);

  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  int cols_;
  int rows_;
  int appearance_;
  uint32_t seed_;
};

}  // namespace dax::transitions
