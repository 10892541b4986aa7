// How a host's file system tells two names apart without regard to case, one character at
// a time: Linux's compares ASCII letters alone, Windows's by its own upper-case table. The
// shared name rules (the views, the exact lookup, the host reading of a wildcard) ask it;
// each host gives its own, and one that makes a system call keeps it behind this class.
#pragma once

namespace tidyrun::hosted {

class NameCase {
  public:
    /// The character that c is compared as: its upper case as the file system sees it.
    /// Here, ASCII letters alone, as on Linux; a host whose file system folds more
    /// overrides it. Must give one character for one, so a name keeps its length in
    /// characters.
    virtual char32_t upper(char32_t c) const { return c >= U'a' && c <= U'z' ? c - 32 : c; }

  protected:
    ~NameCase() = default;
};

/// The rule of the POSIX machine and of the simulated PC.
class AsciiCase final : public NameCase {};

} // namespace tidyrun::hosted
