// The services that the URL rules are tested against: the one this build serves, and a
// development- and a production-shaped one whatever the build, so that the rules of a service
// on the default port run in every test build.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace ruvo::testing {

struct ServiceShape {
  std::string name;
  std::string host;
  std::string origin;  // https://host, with the port when it is not the default

  std::string start_url() const { return origin + "/dashboard"; }
  std::string frontend_url() const { return origin + "/"; }
  // host[:port], as it stands in the origin.
  std::string authority() const { return origin.substr(std::string("https://").size()); }

  friend void PrintTo(const ServiceShape& shape, std::ostream* out) { *out << shape.origin; }
};

inline std::vector<ServiceShape> service_shapes() {
  return {
      {"built", std::string(build::SERVICE_HOST), std::string(build::SERVICE_ORIGIN)},
      {"development", "localhost", "https://localhost:18443"},
      {"production", "app.ruvo.ai", "https://app.ruvo.ai"},
  };
}

inline std::string service_shape_name(const ::testing::TestParamInfo<ServiceShape>& info) {
  return info.param.name;
}

}  // namespace ruvo::testing
