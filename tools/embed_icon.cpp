// Build-time tool: decodes a PNG into 8-bit RGBA and writes it as a C++ array definition, so
// the program never reads an icon file at run time.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: embed_icon <input.png> <output.cpp> <width> <height> [<name>]\n";
    return 2;
  }
  // The array is <name>_rgba, declared in config/<name>.h with its side as <name>_size.
  const std::string name = argc == 6 ? argv[5] : "default_icon";
  const unsigned expected_width = std::stoul(argv[3]);
  const unsigned expected_height = std::stoul(argv[4]);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::cerr << argv[1] << ": " << image.message << "\n";
    return 1;
  }
  if (image.width != expected_width || image.height != expected_height) {
    std::cerr << argv[1] << ": expected " << expected_width << "x" << expected_height
              << " pixels, found " << image.width << "x" << image.height << "\n";
    png_image_free(&image);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::cerr << argv[1] << ": " << image.message << "\n";
    return 1;
  }

  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " when the program was built; do not edit.\n"
      << "#include \"config/" << name << ".h\"\n\n"
      << "namespace ruvo::config {\n\n"
      << "const std::array<std::uint8_t, " << name << "_size * " << name << "_size * 4> " << name
      << "_rgba = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(pixels[i]) << ",";
  }
  out << "\n};\n\n}  // namespace ruvo::config\n";
  return out ? 0 : 1;
}
