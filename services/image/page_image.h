// An image a page made, kept in its window's resource table.
#pragma once

#include "platform/image.h"
#include "bridge/resource_table.h"

namespace ruvo {

struct PageImage final : Resource {
  explicit PageImage(Image image) : image(std::move(image)) {}
  std::string_view kind() const override { return "an image"; }

  const Image image;
};

}  // namespace ruvo
