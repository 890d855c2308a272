// The two backends.
#pragma once

#include <memory>

#include "platform/internal/backend.h"

namespace plat {
std::unique_ptr<Backend> CreateSdlBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();
}  // namespace plat
