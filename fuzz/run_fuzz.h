// Shared by the whole-run fuzz targets: the input is a data set and a problem
// file separated by the byte 0x1E; they are written as fort1 and fort2 into a
// fresh folder, the program runs there in-process, and the folder goes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

template <class Run>
int run_in_folder(const std::uint8_t* data, std::size_t size, Run run) {
    namespace fs = std::filesystem;
    static const fs::path home = fs::current_path();
    std::string in(reinterpret_cast<const char*>(data), size);
    auto cut = in.find('\x1e');
    std::string fort1 = in.substr(0, cut);
    std::string fort2 = cut == std::string::npos ? std::string() : in.substr(cut + 1);
    char tmpl[] = "/tmp/growth-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    fs::path dir = tmpl;
    std::ofstream(dir / "fort1", std::ios::binary) << fort1;
    std::ofstream(dir / "fort2", std::ios::binary) << fort2;
    fs::current_path(dir);
    int status = run();
    fs::current_path(home);
    fs::remove_all(dir);
    // A run ends with status 0 or 1; anything else is a fault.
    if (status != 0 && status != 1) std::abort();
    return 0;
}

}  // namespace fuzz
