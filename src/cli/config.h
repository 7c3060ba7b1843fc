#pragma once

// The configuration files of the modern form, .icaddlint.toml, read with
// toml++.

#include <memory>
#include <optional>
#include <string>

#include "driver/configuration.h"
#include "platform/system.h"

namespace icaddlint {

// Finds the configuration of each source as ConfigurationFinder says; with
// file, that one file serves every source.
std::unique_ptr<ConfigurationFinder> makeConfigurationFinder(System& system, std::optional<std::string> file);

}  // namespace icaddlint
