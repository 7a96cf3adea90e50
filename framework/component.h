// TComponent: the root of the component framework. A component has a name,
// an optional owner that frees it, and a loading state during which property
// setters only remember values that depend on each other (such as Active);
// Loaded() applies them once every property is in.
#pragma once

#include <string>
#include <vector>

namespace tessil {

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Components whose name means more (an auto-named session) override it.
  virtual void SetName(std::string name) { name_ = std::move(name); }

  // Components owned by this one, in the order they were created.
  const std::vector<TComponent*>& Components() const { return components_; }

  bool Loading() const { return loading_; }
  // Brackets the reading of properties from a stream or a form description.
  void BeginLoading() { loading_ = true; }
  void EndLoading();

 protected:
  // Called by EndLoading once every property has been read.
  virtual void Loaded() {}

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
  bool loading_ = false;
};

}  // namespace tessil
