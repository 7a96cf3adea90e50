#include "crypto/deciphered_areas.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"

namespace tessil {

TDecipheredAreas::~TDecipheredAreas() {
  for (TArea& area : areas_)
    Wipe(area);
}

void TDecipheredAreas::Wipe(TArea& area) {
  SecureWipe(area.plain.data(), area.plain.size());
}

bool TDecipheredAreas::Recall(uint8_t* area, size_t length) const {
  const auto same = [&](const TArea& known) {
    return known.enciphered.size() == length &&
           std::memcmp(known.enciphered.data(), area, length) == 0;
  };
  const auto found = std::find_if(areas_.begin(), areas_.end(), same);
  if (found == areas_.end()) return false;
  std::memcpy(area, found->plain.data(), length);
  return true;
}

void TDecipheredAreas::Remember(const uint8_t* enciphered, const uint8_t* plain, size_t length) {
  if (length == 0 || length > kMaxAreaSize) return;
  if (areas_.size() == kMaxAreas) {
    Wipe(areas_.front());
    areas_.pop_front();
  }
  areas_.push_back({{enciphered, enciphered + length}, {plain, plain + length}});
}

}  // namespace tessil
