// The native objects a window's page made (images, menus and their items, tray icons), each under
// a number the page uses to name it. The table belongs to the window and is emptied whenever its
// document goes away, so nothing a page made outlives the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ruvo {

class Resource {
 public:
  virtual ~Resource() = default;
  // What the object is, as the texts a page gets name it: "image", "menu", "menu item", ...
  virtual std::string_view kind() const = 0;
};

// Past this many live objects a window makes no more: a page in a loop must not exhaust memory.
inline constexpr std::size_t max_resources_per_window = 10000;

std::string not_open_text(std::int64_t rid, std::string_view expected);
std::string wrong_kind_text(std::int64_t rid, std::string_view kind, std::string_view expected);
std::string too_many_resources_text();

class ResourceTable {
 public:
  ResourceTable() = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  // The new object's id; ids are never given twice in one table.
  Result<std::uint32_t> add(std::shared_ptr<Resource> resource);
  // The object `rid`, which must be a T; `expected` names a T in the failure text.
  template <typename T>
  Result<std::shared_ptr<T>> get(std::int64_t rid, std::string_view expected) const {
    auto found = find(rid, expected);
    if (!found) return std::move(found).take_error();
    auto typed = std::dynamic_pointer_cast<T>(found.value());
    if (!typed) return failure(wrong_kind_text(rid, found.value()->kind(), expected));
    return typed;
  }
  // Drops the table's hold on `rid`; an object that another one still holds (an item in a menu)
  // lives on there.
  Result<> close(std::int64_t rid);
  // Whether `resource` is open here, and under which id (0: not open).
  std::uint32_t id_of(const Resource& resource) const;
  void clear();
  std::size_t size() const { return objects_.size(); }
  // The id the next object added will get.
  std::uint32_t next_id() const { return next_id_; }
  // Every open object by id, oldest first.
  const std::map<std::uint32_t, std::shared_ptr<Resource>>& objects() const { return objects_; }

 private:
  Result<std::shared_ptr<Resource>> find(std::int64_t rid, std::string_view expected) const;

  std::map<std::uint32_t, std::shared_ptr<Resource>> objects_;
  std::map<const Resource*, std::uint32_t> ids_;
  std::uint32_t next_id_ = 1;
};

}  // namespace ruvo
