#include "common/file_places.h"

#include <cstring>

extern char** environ;

namespace rt {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The value of the environment variable named like the file, letters in
// either case (an exact match wins), leading blanks skipped; none if there
// is no such variable.
const char* redirection(std::string_view name) {
    const char* found = nullptr;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        std::string_view key(*e, static_cast<std::size_t>(eq - *e));
        if (!same_name(key, name)) continue;
        if (key == name) {  // an exact match wins over one that differs in case
            found = eq + 1;
            break;
        }
        if (!found) found = eq + 1;
    }
    if (found)
        while (*found == ' ') ++found;
    return found;
}

}  // namespace

std::string default_file_name(int unit) { return "fort" + std::to_string(unit); }

std::string place_of(const FilePlaces& places, int unit, std::string_view name, bool output) {
    std::string file = name.empty() ? default_file_name(unit) : std::string(name);
    if (auto given = places.unit_paths.find(unit); given != places.unit_paths.end()) return given->second;
    if (const char* found = redirection(file)) return found;
    if (!output || places.output_dir.empty()) return file;
    std::string path = places.output_dir;
    if (path.back() != '/') path += '/';
    return path + file;
}

}  // namespace rt
