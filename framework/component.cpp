#include "framework/component.h"

#include <algorithm>

namespace tessil {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components are freed last created first; each removes itself.
  while (!components_.empty())
    delete components_.back();
  if (owner_ != nullptr) std::erase(owner_->components_, this);
}

void TComponent::EndLoading() {
  loading_ = false;
  Loaded();
}

}  // namespace tessil
