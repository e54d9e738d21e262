/*
 * Turns page calls into images held in a window's ResourceTable, and ids back into pixels. The
 * commands that make an image build it from raw pixels, encoded bytes or a file and pass the
 * Result to add_image, which stores it and answers the id. The reading commands go from id to
 * image through image_of, as does image_argument. Input sizes are checked against limits before
 * anything is decoded, and a file's path goes through path_inside before it is opened.
 */
#include "services/image/image_commands.h"

#include <system_error>

#include "services/image/page_image.h"

namespace ruvo {
namespace {

using nlohmann::json;

constexpr const char* service = "image";

// Takes the maker's Result whole, so a command can pass it straight in; a failure is handed on
// before the table is touched.
Result<json> add_image(ResourceTable& table, Result<Image> image) {
  if (!image) return std::move(image).take_error();
  RUVO_TRY_VALUE(rid, table.add(std::make_shared<PageImage>(std::move(image).value())));
  return json(rid);
}

Result<std::uint32_t> side(const PageArgs& args, const char* key) {
  RUVO_TRY_VALUE(value, args.integer(key));
  // The range is checked before the cast, because a negative number would wrap: -1 would become
  // 4294967295.
  if (value < 1 || value > max_image_side) {
    return args.invalid(key, "expected 1 to " + std::to_string(max_image_side) + " pixels");
  }
  return static_cast<std::uint32_t>(value);
}

Result<Image> image_of_pixels(const PageArgs& args) {
  RUVO_TRY_VALUE(width, side(args, "width"));
  RUVO_TRY_VALUE(height, side(args, "height"));
  // Widened first so that the product is not computed in 32 bits. An image of 2 by 3 pixels needs
  // 24 bytes.
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  // With `size` as the limit, byte_list already refuses a longer list; the comparison below
  // catches a shorter one.
  RUVO_TRY_VALUE(rgba, byte_list(args, "rgba", size));
  if (rgba.size() != size) {
    return args.invalid("rgba", std::to_string(rgba.size()) + " bytes, not " +
                                    std::to_string(size) + " (4 for each pixel)");
  }
  return Image{width, height, std::move(rgba)};
}

Result<Image> image_of_data(const ImageDecoder& decode, const PageArgs& args) {
  RUVO_TRY_VALUE(bytes, byte_list(args, "bytes", max_image_data_bytes));
  return decode(bytes, max_image_side);
}

Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return failure("cannot read the image " + path.string() + ": " + error.message());
  if (size > max_image_data_bytes) {
    return failure("the image " + path.string() + " has " + std::to_string(size) +
                   " bytes, over the limit of " + std::to_string(max_image_data_bytes));
  }
  // Allocated only after the limit check, so the file's size cannot ask for more memory than
  // max_image_data_bytes.
  std::vector<std::uint8_t> data(size);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return failure("cannot read the image " + path.string());
  const std::size_t read = std::fread(data.data(), 1, data.size(), file);
  std::fclose(file);
  // A file that shrank after its size was taken gives a short read, which fails instead of leaving
  // zeros at the end of the data.
  if (read != data.size()) return failure("cannot read the image " + path.string());
  return data;
}

Result<Image> image_of_file(const ImageServiceParts& parts, const PageArgs& args) {
  RUVO_TRY_VALUE(path, args.path("path"));
  if (!parts.resource_dir) return failure(parts.resource_dir.error());
  RUVO_TRY_VALUE(inside, path_inside(parts.resource_dir.value(), path));
  // Reads the resolved path that path_inside checked, not the text the page sent.
  RUVO_TRY_VALUE(data, read_bounded(inside));
  return parts.decode(data, max_image_side);
}

// The caller shares ownership, so the image stays alive while it is read even if the table lets go
// of it.
Result<std::shared_ptr<PageImage>> image_of(const ResourceTable& table, const PageArgs& args,
                                            const char* key) {
  RUVO_TRY_VALUE(rid, args.integer(key));
  return table.get<PageImage>(rid, "an image");
}

}  // namespace

Result<std::vector<std::uint8_t>> byte_list(const PageArgs& args, const char* key,
                                            std::size_t max_size) {
  RUVO_TRY_VALUE(found, args.required(key));
  const json& list = *found;
  if (!list.is_array()) {
    return args.invalid(key, "expected a list of bytes, found " + describe_json_type(list));
  }
  if (list.size() > max_size) {
    return args.invalid(key, std::to_string(list.size()) + " bytes, over the limit of " +
                                 std::to_string(max_size));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list.size());
  for (const json& item : list) {
    // Fractional numbers are refused, even 1.0, since JSON holds them as floating point.
    if (!item.is_number_unsigned() && !item.is_number_integer()) {
      return args.invalid(key, "expected a list of bytes, found " + describe_json_type(item));
    }
    // An unsigned number too large for int64_t turns negative here, so the range check still
    // refuses it: 18446744073709551615 becomes -1.
    const auto value = item.get<std::int64_t>();
    if (value < 0 || value > 255) {
      return args.invalid(key, "a byte is 0 to 255, not " + std::to_string(value));
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

Result<std::filesystem::path> path_inside(const std::filesystem::path& folder,
                                          const std::string& path) {
  std::error_code error;
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return failure("the program's resource folder cannot be read: " + error.message());
  // Joining an absolute `path` replaces `root`, so it is judged as it stands. Parts that do not
  // exist are allowed here; a missing file fails later, when its size is read.
  const auto target = std::filesystem::weakly_canonical(root / path, error);
  const auto outside = [&] {
    return failure("the image path " + path + " is outside the program's resource folder");
  };
  if (error) return outside();
  const auto relative = target.lexically_relative(root);
  // Compares whole path elements. With root /app/res, "icons/a.png" passes, "../res2/a.png" gives
  // a first element ".." and is refused, and "." is the folder itself. The empty test must come
  // first, because an empty path has no first element to read.
  if (relative.empty() || relative == "." || *relative.begin() == "..") return outside();
  return target;
}

Result<Image> image_argument(const ResourceTable& table, const PageArgs& args, const char* key) {
  RUVO_TRY_VALUE(image, image_of(table, args, key));
  return image->image;
}

// The handlers that need the decoder or the folder share one constant copy of the parts, which
// lives as long as they do.
void add_image_commands(CommandDispatch& dispatch, ImageServiceParts given) {
  auto parts = std::make_shared<const ImageServiceParts>(std::move(given));
  const ResourceTableOf& table_of = parts->table_of;
  add_table_command(dispatch, service, "new", table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) {
                      return add_image(table, image_of_pixels(args));
                    });
  add_table_command(dispatch, service, "from_bytes", table_of,
                    [parts](ResourceTable& table, const PageArgs& args, const PageCall&) {
                      return add_image(table, image_of_data(parts->decode, args));
                    });
  add_table_command(dispatch, service, "from_path", table_of,
                    [parts](ResourceTable& table, const PageArgs& args, const PageCall&) {
                      return add_image(table, image_of_file(*parts, args));
                    });
  add_table_command(dispatch, service, "rgba", table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(image, image_of(table, args, "rid"));
                      // The bytes become a JSON list of numbers, the form "new" takes: one opaque
                      // red pixel is [255,0,0,255].
                      return json(image->image.rgba);
                    });
  add_table_command(dispatch, service, "size", table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(image, image_of(table, args, "rid"));
                      const Image& pixels = image->image;
                      return json{{"width", pixels.width}, {"height", pixels.height}};
                    });
}

}  // namespace ruvo
