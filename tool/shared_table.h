// A table by name whose copies share one map until one of them changes it: blocks, their
// working states and the records of found blocks carry large tables that rarely change.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

template <class V>
class SharedTable {
 public:
  using Map = std::unordered_map<std::string, V>;
  using const_iterator = typename Map::const_iterator;

  const_iterator find(const std::string& name) const { return view().find(name); }
  const_iterator begin() const { return view().begin(); }
  const_iterator end() const { return view().end(); }
  std::size_t count(const std::string& name) const { return view().count(name); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  const V& at(const std::string& name) const { return view().at(name); }
  V& operator[](const std::string& name) { return own()[name]; }
  /// The entry of `name`, to change in place; null when there is none.
  V* findToChange(const std::string& name) {
    if (view().count(name) == 0) return nullptr;
    return &own().find(name)->second;
  }
  /// Empties this copy; the others keep what they share.
  void clear() { map_.reset(); }
  /// The table as it stands now, shared: later changes here leave it as it is.
  std::shared_ptr<const Map> share() {
    if (!map_) map_ = std::make_shared<Map>();
    return map_;
  }

 private:
  const Map& view() const {
    static const Map none;
    return map_ ? *map_ : none;
  }
  Map& own() {
    if (!map_)
      map_ = std::make_shared<Map>();
    else if (map_.use_count() > 1)
      map_ = std::make_shared<Map>(*map_);
    return *map_;
  }
  std::shared_ptr<Map> map_;
};
