// A check of a JPEG file's Huffman tables before it is decoded: a table
// defines at most 256 codes, and stb_image (the 2.27 that Debian ships)
// writes past the end of its table for one whose counts add up to more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace umbrafold::host {

// What is wrong with the file's Huffman tables, walking its marker
// segments as the decoder does; nothing for a file that is no JPEG or
// whose tables are fine.
std::optional<std::string> jpegHuffmanProblem(std::span<const uint8_t> bytes);

} // namespace umbrafold::host
