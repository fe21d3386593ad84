#include "model/configuration.h"

#include <CLI/CLI.hpp>

#include "core/errors.h"

namespace ruvel {

Configuration::Configuration() : app(std::make_unique<CLI::App>("", "")) {}
Configuration::~Configuration() = default;

}  // namespace ruvel
