// The "image" service: a page makes images from RGBA pixels, from encoded data or from a file of
// the program's resource folder, and reads them back. Each image is a resource of the page's
// window; the commands that make one answer its id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "bridge/page_args.h"
#include "platform/image.h"
#include "services/resources/resources_commands.h"

namespace ruvo {

// Decodes PNG, JPEG, ICO, ... bounded to `max_side` pixels a side.
using ImageDecoder =
    std::function<Result<Image>(const std::vector<std::uint8_t>& data, std::uint32_t max_side)>;

struct ImageServiceParts {
  ResourceTableOf table_of;
  ImageDecoder decode;
  // The folder `from_path` reads in; a failure refuses every path.
  Result<std::filesystem::path> resource_dir = failure("the program has no resource folder");
};

// A list of numbers 0 to 255 of at most `max_size` items.
Result<std::vector<std::uint8_t>> byte_list(const PageArgs& args, const char* key,
                                            std::size_t max_size);
// `path` (relative to `folder`, or absolute) when it names a file inside `folder`, links
// resolved; else the failure the page gets.
Result<std::filesystem::path> path_inside(const std::filesystem::path& folder,
                                          const std::string& path);
// An image argument of other services: the id of one of the window's images.
Result<Image> image_argument(const ResourceTable& table, const PageArgs& args, const char* key);

// Registers "plugin:image|new" ({rgba, width, height} -> rid), "from_bytes" ({bytes} -> rid),
// "from_path" ({path} -> rid), "rgba" ({rid} -> [bytes]) and "size" ({rid} -> {width, height}).
void add_image_commands(CommandDispatch& dispatch, ImageServiceParts parts);

}  // namespace ruvo
