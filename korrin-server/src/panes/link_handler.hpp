// The pane's hyperlinks: cells carry a key, the handler keeps the target.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace korrin::panes {

struct Link {
  std::string uri;
  std::optional<std::string> id;
  friend bool operator==(const Link&, const Link&) = default;
};

class LinkHandler {
 public:
  // Links kept at once; the oldest go first. Cells that still point at an
  // evicted link lose the link rather than show another one's target.
  static constexpr size_t MAX_LINKS = 65536;
  // The targets' bytes kept at once, for the same reason: a few kilobytes of
  // output can otherwise name thousands of megabyte-long targets.
  static constexpr size_t MAX_LINK_BYTES = 16u << 20;

  uint32_t next_key() const { return next_key_; }
  // Stores a link under a fresh key and returns the key.
  uint32_t add(Link link) {
    uint32_t key = next_key_++;
    bytes_ += link_bytes(link);
    links_[key] = std::move(link);
    while (links_.size() > MAX_LINKS || (bytes_ > MAX_LINK_BYTES && links_.size() > 1)) {
      bytes_ -= link_bytes(links_.begin()->second);
      links_.erase(links_.begin());
    }
    return key;
  }
  // Stores a detected link, whose id is its own key.
  uint32_t add_detected(std::string uri) {
    uint32_t key = next_key_;
    return add(Link{std::move(uri), std::to_string(key)});
  }
  const Link* find(uint32_t key) const {
    auto it = links_.find(key);
    return it == links_.end() ? nullptr : &it->second;
  }
  size_t size() const { return links_.size(); }
  size_t bytes() const { return bytes_; }
  // Whether a missing key was already reported; records it.
  bool report_missing_once(uint32_t key) { return reported_missing_.insert(key).second; }

 private:
  static size_t link_bytes(const Link& l) { return l.uri.size() + (l.id ? l.id->size() : 0); }

  std::map<uint32_t, Link> links_;
  size_t bytes_ = 0;
  uint32_t next_key_ = 0;
  std::set<uint32_t> reported_missing_;
};

}  // namespace korrin::panes
