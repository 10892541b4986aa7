// Standard error's lines while the report is drawn on the terminal or console that standard
// error also is: a line written there would land inside the PC text screen and be drawn
// over, so the lines wait until the screen is given back, at the end or at a stop. The
// first hundred are kept; of the rest only their count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidyrun::hosted {

class HeldDiagnostics {
  public:
    static constexpr std::size_t kept_lines = 100;

    /// Holds from now on (the report is drawn where standard error goes).
    void hold() { holding_ = true; }
    bool holding() const { return holding_; }

    /// Keeps a line, or counts it once a hundred are kept.
    void keep(std::string_view line) {
        if (lines_.size() < kept_lines)
            lines_.emplace_back(line);
        else
            ++left_out_;
    }

    /// Gives each kept line to write, then `tidyrun: N more lines were left out` where some
    /// were only counted; holds no more from then on.
    template <class Write>
    void write_out(Write write) {
        holding_ = false;
        for (const std::string& line : lines_) write(std::string_view(line));
        if (left_out_ > 0)
            write(std::string_view("tidyrun: " + std::to_string(left_out_) +
                                   (left_out_ == 1 ? " more line was" : " more lines were") +
                                   " left out"));
        lines_.clear();
        left_out_ = 0;
    }

  private:
    std::vector<std::string> lines_;
    std::size_t left_out_ = 0;
    bool holding_ = false;
};

} // namespace tidyrun::hosted
