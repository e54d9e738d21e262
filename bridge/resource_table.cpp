/*
 * Keeps a window's native objects in two maps that must change together: `objects_` holds each
 * object under its id, and `ids_` leads from an object's address back to that id. Lookups hand out
 * shared pointers, so an object in use survives its removal from the table.
 */
#include "bridge/resource_table.h"

namespace ruvo {

std::string not_open_text(std::int64_t rid, std::string_view expected) {
  return "resource id " + std::to_string(rid) + " is not open in this window (expected " +
         std::string(expected) + ")";
}

std::string wrong_kind_text(std::int64_t rid, std::string_view kind, std::string_view expected) {
  return "resource id " + std::to_string(rid) + " is " + std::string(kind) + ", not " +
         std::string(expected);
}

std::string too_many_resources_text() {
  return "this window already holds " + std::to_string(max_resources_per_window) +
         " native objects; close some before making more";
}

Result<std::uint32_t> ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (objects_.size() >= max_resources_per_window) return failure(too_many_resources_text());
  // Ids start at 1, which leaves 0 free for `id_of` to mean "not open".
  const std::uint32_t rid = next_id_++;
  // The address is taken before the next line moves `resource` away.
  ids_.emplace(resource.get(), rid);
  objects_.emplace(rid, std::move(resource));
  return rid;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(std::int64_t rid,
                                                     std::string_view expected) const {
  // The range is checked before narrowing: 4294967297 would otherwise become 1 and name another
  // object.
  const auto found = rid > 0 && rid <= UINT32_MAX
                         ? objects_.find(static_cast<std::uint32_t>(rid))
                         : objects_.end();
  if (found == objects_.end()) return failure(not_open_text(rid, expected));
  return found->second;
}

Result<> ResourceTable::close(std::int64_t rid) {
  auto found = find(rid, "a native object");
  if (!found) return std::move(found).take_error();
  // `found` still holds the object, so it cannot be destroyed before both maps have let go of it.
  ids_.erase(found.value().get());
  objects_.erase(static_cast<std::uint32_t>(rid));
  return success();
}

std::uint32_t ResourceTable::id_of(const Resource& resource) const {
  const auto found = ids_.find(&resource);
  return found == ids_.end() ? 0 : found->second;
}

void ResourceTable::clear() {
  // Destroying an object may look at the table (a menu's items): empty it first.
  auto objects = std::move(objects_);
  // A moved-from map is not guaranteed to be empty. `next_id_` is kept, so old ids stay unused.
  objects_.clear();
  ids_.clear();
}

}  // namespace ruvo
