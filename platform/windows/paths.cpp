#include "platform/windows/paths.hpp"

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"

namespace tidyrun::windows {

namespace {

using hosted::is_separator;

/// The component as Win32 names it.
std::string_view trimmed(std::string_view component, bool last) {
    if (component == "." || component == "..") return component;
    if (last && dos_names::has_wildcards(component)) return component;
    std::size_t end = component.find_last_not_of(". ");
    return end == std::string_view::npos ? component : component.substr(0, end + 1);
}

} // namespace

std::string win32_path_text(std::string_view path) {
    // The core's normalisation has made a run of separators one already (but the two of a
    // network path): each component is read here, and each separator kept as it stands.
    std::string text;
    text.reserve(path.size());
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = at;
        while (end < path.size() && !is_separator(path[end])) ++end;
        text.append(trimmed(path.substr(at, end - at), end == path.size()));
        if (end == path.size()) break;
        text.push_back(path[end]);
        at = end + 1;
    }
    return text;
}

bool is_device_name(std::string_view component) {
    std::string_view base = component.substr(0, component.find('.'));
    std::size_t end = base.find_last_not_of(' ');
    base = end == std::string_view::npos ? std::string_view{} : base.substr(0, end + 1);
    char upper[4] = {};
    if (base.size() != 3 && base.size() != 4) return false;
    for (std::size_t i = 0; i < 3; ++i) upper[i] = dos_names::upper(base[i]);
    std::string_view stem(upper, 3);
    if (base.size() == 3) return stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL";
    return (stem == "COM" || stem == "LPT") && base[3] >= '1' && base[3] <= '9';
}

} // namespace tidyrun::windows
