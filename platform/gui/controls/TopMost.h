#pragma once
// The application's stay-on-top windows made normal while a message is up,
// so that it cannot end up behind one of them, and made topmost again after.
// Calls nest: only the outermost pair changes the windows.
void NormalizeTopMosts();
void RestoreTopMosts();
// Between the outermost pair.
bool TopMostsNormalized();

class TTopMostNormalizer {
 public:
  TTopMostNormalizer() { NormalizeTopMosts(); }
  ~TTopMostNormalizer() { RestoreTopMosts(); }
  TTopMostNormalizer(const TTopMostNormalizer&) = delete;
  TTopMostNormalizer& operator=(const TTopMostNormalizer&) = delete;
};
