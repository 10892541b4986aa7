// Case as Windows's file systems compare names: each UTF-16 unit against its upper case in
// the system's own table (RtlUpcaseUnicodeChar, the table NTFS and FAT compare by), one
// unit for one, so a name keeps its length. ASCII is answered without asking.
#pragma once

#include "platform/hosted/name_case.hpp"

namespace tidyrun::windows {

class WindowsCase final : public hosted::NameCase {
  public:
    /// A character beyond the BMP is two units that no table folds: it is its own.
    char32_t upper(char32_t c) const override;
};

/// The one WindowsCase of the program, which the views and patterns of the Windows machine
/// are given.
const hosted::NameCase& windows_name_case();

} // namespace tidyrun::windows
