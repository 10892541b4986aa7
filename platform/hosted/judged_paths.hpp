// The host paths a dry run keeps for the current entry: each file its delete judged
// deleted, in order, for the core to show under the entry's line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidyrun::hosted {

class JudgedPaths {
  public:
    /// Keeps a host path, its bytes as the host has them; the core shows them.
    void add(std::string_view host_path);
    /// HostActions::forget_judged_paths.
    void forget();
    /// HostActions::take_judged_path: the next path kept, empty when none is left.
    std::string_view take();

  private:
    std::vector<std::string> paths_;
    std::size_t taken_ = 0;
};

} // namespace tidyrun::hosted
