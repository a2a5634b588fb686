#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// A file's bytes as they are on disk, read and written around the program's own
// file code, so that a test sees what the program left and sets up what it finds.

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

inline void write_bytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
