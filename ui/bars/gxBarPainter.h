#pragma once
// The painters that draw bars and menus, one per manager, of the class its
// paint style selects. They hold no state; the drawing operations join the
// classes as the bar windows come.
#include "platform/rtl/ClassRef.h"

class TgxBarPainter : public TObject {
  RTL_CLASS(TgxBarPainter, TObject)

 public:
  TgxBarPainter() = default;
};

class TgxBarStandardPainter : public TgxBarPainter {
  RTL_CLASS(TgxBarStandardPainter, TgxBarPainter)
};

class TgxBarEnhancedPainter : public TgxBarStandardPainter {
  RTL_CLASS(TgxBarEnhancedPainter, TgxBarStandardPainter)
};

class TgxBarFlatPainter : public TgxBarEnhancedPainter {
  RTL_CLASS(TgxBarFlatPainter, TgxBarEnhancedPainter)
};

class TgxBarXPPainter : public TgxBarFlatPainter {
  RTL_CLASS(TgxBarXPPainter, TgxBarFlatPainter)
};

class TgxBarOffice11Painter : public TgxBarFlatPainter {
  RTL_CLASS(TgxBarOffice11Painter, TgxBarFlatPainter)
};
