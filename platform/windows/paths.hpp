// Paths as Win32 reads them, before the file layer looks anything up: no system call here.
#pragma once

#include <string>
#include <string_view>

namespace tidyrun::windows {

/// A normalised path (a run of separators already one) as Win32 reads it: each component
/// loses its trailing dots and blanks, except "." and "..", a component made only of dots
/// and blanks (which names nothing and is kept so), and a last component that holds a
/// wildcard (where a trailing dot is part of the pattern).
std::string win32_path_text(std::string_view path);

/// Whether a component is a reserved device name: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1
/// to LPT9, in any case, with or without an extension, with blanks before the dot. Such a
/// name is a device in every folder, never a file.
bool is_device_name(std::string_view component);

} // namespace tidyrun::windows
